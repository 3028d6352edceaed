# Fuzz target over the meeting channel's MCU receive path (answer and packet stream).
nuvro_fuzz_target(fuzz_meeting_channel SOURCES MeetingChannelFuzz.cpp LIBS nuvro_channels)
