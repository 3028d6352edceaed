# Fuzz target over the capture-settings readers.
if(TARGET nuvro_settings)
  nuvro_fuzz_target(fuzz_settings_read SOURCES SettingsReadFuzz.cpp LIBS nuvro_settings)
endif()
