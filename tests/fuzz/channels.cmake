# Fuzz targets over the media channels: the relay-list builder.
if(TARGET nuvro_channels)
  nuvro_fuzz_target(fuzz_channels_relay_list SOURCES RelayListFuzz.cpp LIBS nuvro_channels)
endif()
