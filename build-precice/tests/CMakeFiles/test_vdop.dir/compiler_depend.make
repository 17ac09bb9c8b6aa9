# Empty compiler generated dependencies file for test_vdop.
# This may be replaced when dependencies are built.
