# Empty compiler generated dependencies file for test_mesh_preconditions.
# This may be replaced when dependencies are built.
