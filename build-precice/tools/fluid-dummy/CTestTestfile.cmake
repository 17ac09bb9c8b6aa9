# CMake generated Testfile for 
# Source directory: /work/wt/driver/tools/fluid-dummy
# Build directory: /work/wt/driver/build-precice/tools/fluid-dummy
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
