# Empty compiler generated dependencies file for test_solid_heat.
# This may be replaced when dependencies are built.
