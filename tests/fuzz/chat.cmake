# Fuzz target over the chat record reader. The record codec needs no window, so its source is
# built in instead of the chat library, which the fuzz build (no Qt) leaves out.
nuvro_fuzz_target(fuzz_chat_record
  SOURCES ChatRecordFuzz.cpp ${PROJECT_SOURCE_DIR}/libs/parlix/ChatRecord.cpp
  LIBS nuvro_platform)
