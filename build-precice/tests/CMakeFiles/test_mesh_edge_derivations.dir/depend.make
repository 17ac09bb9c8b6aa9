# Empty dependencies file for test_mesh_edge_derivations.
# This may be replaced when dependencies are built.
