# Fuzz targets over the relay-server mode: the handshake dispatch, the relay source's packet
# reader and the centre-server session's input.
nuvro_fuzz_target(fuzz_relay_server_handshake SOURCES RelayServerHandshakeFuzz.cpp
  LIBS nuvro_relay)
nuvro_fuzz_target(fuzz_relay_source_stream SOURCES RelaySourceStreamFuzz.cpp LIBS nuvro_relay)
nuvro_fuzz_target(fuzz_ccs_session SOURCES CcsSessionFuzz.cpp LIBS nuvro_relay)
