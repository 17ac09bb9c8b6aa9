# CMake generated Testfile for 
# Source directory: /work/wt/driver/tools/generate_mesh
# Build directory: /work/wt/driver/build-precice/tools/generate_mesh
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
