# Fuzz targets over the stream relay's packet reassembly and handshake decoder.
if(TARGET nuvro_relay)
  nuvro_fuzz_target(fuzz_relay_parse SOURCES RelayParseFuzz.cpp LIBS nuvro_relay)
  nuvro_fuzz_target(fuzz_relay_handshake SOURCES RelayHandshakeFuzz.cpp LIBS nuvro_relay)
endif()
