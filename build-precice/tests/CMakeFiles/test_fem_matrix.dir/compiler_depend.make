# Empty compiler generated dependencies file for test_fem_matrix.
# This may be replaced when dependencies are built.
