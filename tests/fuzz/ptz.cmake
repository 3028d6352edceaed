# Fuzz target over the PTZ protocol encoders.
nuvro_fuzz_target(fuzz_ptz_encode SOURCES PtzEncodeFuzz.cpp LIBS nuvro_ptz)
