# Empty compiler generated dependencies file for test_coupling_guard.
# This may be replaced when dependencies are built.
