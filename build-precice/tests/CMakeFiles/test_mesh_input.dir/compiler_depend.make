# Empty compiler generated dependencies file for test_mesh_input.
# This may be replaced when dependencies are built.
