# Empty compiler generated dependencies file for test_utils.
# This may be replaced when dependencies are built.
