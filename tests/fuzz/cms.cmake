# Fuzz targets over the management-server and meeting-control dispatchers.
nuvro_fuzz_target(fuzz_cms_dispatch SOURCES CmsDispatchFuzz.cpp LIBS nuvro_cms)
nuvro_fuzz_target(fuzz_meeting_dispatch SOURCES MeetingDispatchFuzz.cpp LIBS nuvro_cms)
nuvro_fuzz_target(fuzz_cms_framing SOURCES CmsFramingFuzz.cpp LIBS nuvro_cms)
