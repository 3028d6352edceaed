# Fuzz targets over the recorder's frame handling and the uploader's query reply reader.
nuvro_fuzz_target(fuzz_record_frames SOURCES RecordFramesFuzz.cpp LIBS nuvro_record)
nuvro_fuzz_target(fuzz_upload_query_reply SOURCES UploadQueryReplyFuzz.cpp LIBS nuvro_upload)
