# Fuzz target over the capture-settings readers.
nuvro_fuzz_target(fuzz_settings_read SOURCES SettingsReadFuzz.cpp LIBS nuvro_settings)
