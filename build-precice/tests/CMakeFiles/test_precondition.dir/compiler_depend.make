# Empty compiler generated dependencies file for test_precondition.
# This may be replaced when dependencies are built.
