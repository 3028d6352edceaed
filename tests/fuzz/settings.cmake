# Fuzz target over the capture-settings readers.
nuvro_fuzz_target(fuzz_settings_read SOURCES SettingsReadFuzz.cpp LIBS nuvro_settings)
# Fuzz target over the remote-settings sets a meeting manager sends.
nuvro_fuzz_target(fuzz_remote_settings_set SOURCES RemoteSettingsSetFuzz.cpp LIBS nuvro_settings)
