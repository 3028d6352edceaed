# Fuzz targets over the SOCKS5 proxy's replies and the session framework's reassembly.
nuvro_fuzz_target(fuzz_socks5_reply SOURCES Socks5ReplyFuzz.cpp LIBS nuvro_net)
nuvro_fuzz_target(fuzz_team_reassembly SOURCES TeamReassemblyFuzz.cpp LIBS nuvro_net)
