# Fuzz targets over the media channels: the relay-list builder and the local channel's
# handling of subscriber records.
nuvro_fuzz_target(fuzz_channels_relay_list SOURCES RelayListFuzz.cpp LIBS nuvro_channels)
nuvro_fuzz_target(fuzz_channels_transparent SOURCES TransparentDataFuzz.cpp LIBS nuvro_channels)
