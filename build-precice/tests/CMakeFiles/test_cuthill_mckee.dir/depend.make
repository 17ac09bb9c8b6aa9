# Empty dependencies file for test_cuthill_mckee.
# This may be replaced when dependencies are built.
