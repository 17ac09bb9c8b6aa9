# Empty compiler generated dependencies file for test_mesh_reader_errors.
# This may be replaced when dependencies are built.
