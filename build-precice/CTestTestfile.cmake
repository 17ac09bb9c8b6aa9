# CMake generated Testfile for 
# Source directory: /work/wt/driver
# Build directory: /work/wt/driver/build-precice
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("fem")
subdirs("driver")
subdirs("tools/fluid-dummy")
subdirs("tools/generate_mesh")
subdirs("plugin")
subdirs("tests")
