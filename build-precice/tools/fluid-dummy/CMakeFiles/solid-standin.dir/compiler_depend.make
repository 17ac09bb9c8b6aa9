# Empty compiler generated dependencies file for solid-standin.
# This may be replaced when dependencies are built.
