# Empty dependencies file for test_initial_field.
# This may be replaced when dependencies are built.
