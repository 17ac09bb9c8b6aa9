# Empty dependencies file for test_standalone_coupling.
# This may be replaced when dependencies are built.
