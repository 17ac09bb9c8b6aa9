# Empty dependencies file for test_mesh_output.
# This may be replaced when dependencies are built.
