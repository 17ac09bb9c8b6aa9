
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/driver/plugin/tests/test_codestream_case.cpp" "plugin/CMakeFiles/test_codestream_case.dir/tests/test_codestream_case.cpp.o" "gcc" "plugin/CMakeFiles/test_codestream_case.dir/tests/test_codestream_case.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/driver/build-precice/plugin/CMakeFiles/codestream_test_support.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
