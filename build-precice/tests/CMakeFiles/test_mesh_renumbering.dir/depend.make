# Empty dependencies file for test_mesh_renumbering.
# This may be replaced when dependencies are built.
