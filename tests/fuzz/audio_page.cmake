# Fuzz target over a meeting member's audio-settings answer as the audio page reads it. The
# page's logic has no widgets, so its one source joins the target without the window layer.
nuvro_fuzz_target(fuzz_audio_answer
  SOURCES AudioAnswerFuzz.cpp ${PROJECT_SOURCE_DIR}/ui/settings/AudioPageLogic.cpp
  LIBS nuvro_settings)
