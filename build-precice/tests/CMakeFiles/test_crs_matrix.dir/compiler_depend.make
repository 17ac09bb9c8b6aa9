# Empty compiler generated dependencies file for test_crs_matrix.
# This may be replaced when dependencies are built.
