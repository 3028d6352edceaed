# Fuzz target over the meeting channel's MCU receive path (answer and packet stream).
if(TARGET nuvro_channels)
  nuvro_fuzz_target(fuzz_meeting_channel SOURCES MeetingChannelFuzz.cpp LIBS nuvro_channels)
endif()
