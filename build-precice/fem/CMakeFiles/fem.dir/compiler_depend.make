# Empty compiler generated dependencies file for fem.
# This may be replaced when dependencies are built.
