# Empty compiler generated dependencies file for test_codestream_entry.
# This may be replaced when dependencies are built.
