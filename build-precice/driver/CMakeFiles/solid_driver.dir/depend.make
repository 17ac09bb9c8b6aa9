# Empty dependencies file for solid_driver.
# This may be replaced when dependencies are built.
