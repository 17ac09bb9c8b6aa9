# Empty compiler generated dependencies file for openfoam_type_checks.
# This may be replaced when dependencies are built.
