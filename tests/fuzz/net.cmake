# Fuzz target over the SOCKS5 proxy's replies.
if(TARGET nuvro_net)
  nuvro_fuzz_target(fuzz_socks5_reply SOURCES Socks5ReplyFuzz.cpp LIBS nuvro_net)
endif()
