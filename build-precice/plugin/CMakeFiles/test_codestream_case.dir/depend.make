# Empty dependencies file for test_codestream_case.
# This may be replaced when dependencies are built.
