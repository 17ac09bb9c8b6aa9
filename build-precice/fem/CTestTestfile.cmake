# CMake generated Testfile for 
# Source directory: /work/wt/driver/fem
# Build directory: /work/wt/driver/build-precice/fem
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
