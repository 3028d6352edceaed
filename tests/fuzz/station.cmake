# Fuzz targets over the relay-station session and the device talk channel.
nuvro_fuzz_target(fuzz_station_receive SOURCES StationReceiveFuzz.cpp LIBS nuvro_channels)
nuvro_fuzz_target(fuzz_talk_update SOURCES TalkUpdateFuzz.cpp LIBS nuvro_channels)
