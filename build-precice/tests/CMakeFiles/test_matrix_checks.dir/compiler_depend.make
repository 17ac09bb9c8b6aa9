# Empty compiler generated dependencies file for test_matrix_checks.
# This may be replaced when dependencies are built.
