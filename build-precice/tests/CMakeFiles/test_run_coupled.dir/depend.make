# Empty dependencies file for test_run_coupled.
# This may be replaced when dependencies are built.
