# Empty dependencies file for solid-heat.
# This may be replaced when dependencies are built.
