# Empty dependencies file for coupling.
# This may be replaced when dependencies are built.
