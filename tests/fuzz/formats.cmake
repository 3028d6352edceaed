# Fuzz targets over file and message formats: the update reply, the video frame prefix, the
# audio decoders, WAV files and the relay server's configuration.
nuvro_fuzz_target(fuzz_update_reply SOURCES UpdateReplyFuzz.cpp LIBS nuvro_update)
nuvro_fuzz_target(fuzz_video_prefix SOURCES VideoPrefixFuzz.cpp LIBS nuvro_mevik_video)
nuvro_fuzz_target(fuzz_audio_decode SOURCES AudioDecodeFuzz.cpp LIBS nuvro_mevik_audio)
nuvro_fuzz_target(fuzz_wav_file SOURCES WavFileFuzz.cpp LIBS nuvro_mevik_audio)
nuvro_fuzz_target(fuzz_vtdu_config SOURCES VtduConfigFuzz.cpp LIBS nuvro_relay)
