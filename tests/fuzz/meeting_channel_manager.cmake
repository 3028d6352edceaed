# Fuzz target over the meeting channel manager's reading of the controlled side's answers (its
# grid logic is Qt-free, compiled in here from the dialog's folder).
nuvro_fuzz_target(fuzz_meeting_channel_reply
  SOURCES MeetingChannelReplyFuzz.cpp ${PROJECT_SOURCE_DIR}/ui/dialogs/MeetingChannelGrid.cpp
  LIBS nuvro_layout)
