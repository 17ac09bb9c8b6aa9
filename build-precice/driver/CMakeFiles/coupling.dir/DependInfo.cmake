
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/driver/driver/coupling.cpp" "driver/CMakeFiles/coupling.dir/coupling.cpp.o" "gcc" "driver/CMakeFiles/coupling.dir/coupling.cpp.o.d"
  "/work/wt/driver/driver/coupling_config.cpp" "driver/CMakeFiles/coupling.dir/coupling_config.cpp.o" "gcc" "driver/CMakeFiles/coupling.dir/coupling_config.cpp.o.d"
  "/work/wt/driver/driver/precice_coupling.cpp" "driver/CMakeFiles/coupling.dir/precice_coupling.cpp.o" "gcc" "driver/CMakeFiles/coupling.dir/precice_coupling.cpp.o.d"
  "/work/wt/driver/driver/standalone_coupling.cpp" "driver/CMakeFiles/coupling.dir/standalone_coupling.cpp.o" "gcc" "driver/CMakeFiles/coupling.dir/standalone_coupling.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
