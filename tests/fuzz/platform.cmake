# Fuzz targets over the settings files and the protected store.
nuvro_fuzz_target(fuzz_ini_file SOURCES IniFileFuzz.cpp LIBS nuvro_platform)
nuvro_fuzz_target(fuzz_protected_store SOURCES ProtectedStoreFuzz.cpp LIBS nuvro_platform)
