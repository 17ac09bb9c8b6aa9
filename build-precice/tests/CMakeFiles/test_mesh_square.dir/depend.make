# Empty dependencies file for test_mesh_square.
# This may be replaced when dependencies are built.
