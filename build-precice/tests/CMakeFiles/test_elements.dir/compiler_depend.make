# Empty compiler generated dependencies file for test_elements.
# This may be replaced when dependencies are built.
