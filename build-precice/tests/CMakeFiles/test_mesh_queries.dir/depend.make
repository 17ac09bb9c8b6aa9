# Empty dependencies file for test_mesh_queries.
# This may be replaced when dependencies are built.
