# Empty dependencies file for test_jacobi.
# This may be replaced when dependencies are built.
