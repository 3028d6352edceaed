# Fuzz target over the PTZ protocol encoders.
if(TARGET nuvro_ptz)
  nuvro_fuzz_target(fuzz_ptz_encode SOURCES PtzEncodeFuzz.cpp LIBS nuvro_ptz)
endif()
