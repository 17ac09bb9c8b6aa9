
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/driver/tests/test_mesh_preconditions.cpp" "tests/CMakeFiles/test_mesh_preconditions.dir/test_mesh_preconditions.cpp.o" "gcc" "tests/CMakeFiles/test_mesh_preconditions.dir/test_mesh_preconditions.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/driver/build-precice/fem/CMakeFiles/fem.dir/DependInfo.cmake"
  "/work/wt/driver/build-precice/driver/CMakeFiles/solid_driver.dir/DependInfo.cmake"
  "/work/wt/driver/build-precice/driver/CMakeFiles/coupling.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
