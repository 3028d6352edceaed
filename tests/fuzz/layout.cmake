# Fuzz target over the layout geometry of records from the settings file and meeting peers.
nuvro_fuzz_target(fuzz_layout_geometry SOURCES LayoutGeometryFuzz.cpp LIBS nuvro_layout)
