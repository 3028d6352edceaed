# Fuzz target over the language files and the format check of their texts.
nuvro_fuzz_target(fuzz_language_file SOURCES LanguageFileFuzz.cpp LIBS nuvro_uxora_ini)
