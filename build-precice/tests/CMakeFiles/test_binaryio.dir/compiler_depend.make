# Empty compiler generated dependencies file for test_binaryio.
# This may be replaced when dependencies are built.
