# Empty dependencies file for test_mesh_lifting.
# This may be replaced when dependencies are built.
