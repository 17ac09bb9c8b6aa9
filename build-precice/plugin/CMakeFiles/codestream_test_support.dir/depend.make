# Empty dependencies file for codestream_test_support.
# This may be replaced when dependencies are built.
