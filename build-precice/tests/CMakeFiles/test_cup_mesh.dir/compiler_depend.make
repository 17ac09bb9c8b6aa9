# Empty compiler generated dependencies file for test_cup_mesh.
# This may be replaced when dependencies are built.
