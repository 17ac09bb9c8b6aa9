# Empty dependencies file for test_mesh_vector_field.
# This may be replaced when dependencies are built.
