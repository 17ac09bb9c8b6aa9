
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/driver/tools/generate_mesh/case_files.cpp" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/case_files.cpp.o" "gcc" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/case_files.cpp.o.d"
  "/work/wt/driver/tools/generate_mesh/gmsh_triangles.cpp" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/gmsh_triangles.cpp.o" "gcc" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/gmsh_triangles.cpp.o.d"
  "/work/wt/driver/tools/generate_mesh/main.cpp" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/main.cpp.o" "gcc" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/main.cpp.o.d"
  "/work/wt/driver/tools/generate_mesh/triangulation.cpp" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/triangulation.cpp.o" "gcc" "tools/generate_mesh/CMakeFiles/generate_mesh.dir/triangulation.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/driver/build-precice/fem/CMakeFiles/fem.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
