# CMake generated Testfile for 
# Source directory: /work/wt/driver/driver
# Build directory: /work/wt/driver/build-precice/driver
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
