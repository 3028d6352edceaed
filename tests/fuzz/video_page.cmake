# Fuzz target over the video settings page's reader of a member's answer. The reader is a
# plain file without Qt, built into the target directly (the window layer is not built here).
nuvro_fuzz_target(fuzz_remote_video_answer
  SOURCES RemoteVideoAnswerFuzz.cpp ${PROJECT_SOURCE_DIR}/ui/settings/VideoPageLogic.cpp
  LIBS nuvro_platform)
