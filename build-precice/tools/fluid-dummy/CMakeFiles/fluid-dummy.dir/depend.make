# Empty dependencies file for fluid-dummy.
# This may be replaced when dependencies are built.
