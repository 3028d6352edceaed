# Fuzz target over the layout geometry of records from the settings file and meeting peers.
if(TARGET nuvro_layout)
  nuvro_fuzz_target(fuzz_layout_geometry SOURCES LayoutGeometryFuzz.cpp LIBS nuvro_layout)
endif()
