# Fuzz targets over the stream relay's packet reassembly, handshake decoder, jitter buffer
# and the receiving side's packet reader.
nuvro_fuzz_target(fuzz_relay_parse SOURCES RelayParseFuzz.cpp LIBS nuvro_relay)
nuvro_fuzz_target(fuzz_relay_handshake SOURCES RelayHandshakeFuzz.cpp LIBS nuvro_relay)
nuvro_fuzz_target(fuzz_jitter_buffer SOURCES JitterBufferFuzz.cpp LIBS nuvro_relay)
nuvro_fuzz_target(fuzz_receive_stream SOURCES ReceiveStreamFuzz.cpp LIBS nuvro_relay)
nuvro_fuzz_target(fuzz_stream_commands SOURCES StreamCommandsFuzz.cpp LIBS nuvro_relay)
