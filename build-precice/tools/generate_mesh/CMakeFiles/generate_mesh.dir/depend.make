# Empty dependencies file for generate_mesh.
# This may be replaced when dependencies are built.
