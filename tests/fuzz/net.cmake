# Fuzz target over the SOCKS5 proxy's replies.
nuvro_fuzz_target(fuzz_socks5_reply SOURCES Socks5ReplyFuzz.cpp LIBS nuvro_net)
