# Fuzz target over the whiteboard block reader. The format needs no window, so its source is
# built in instead of the whiteboard library, which the fuzz build (no Qt) leaves out.
nuvro_fuzz_target(fuzz_board_data
  SOURCES BoardDataFuzz.cpp ${PROJECT_SOURCE_DIR}/libs/boardcast/BoardData.cpp)
