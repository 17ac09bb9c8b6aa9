
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/driver/fem/binaryIO.cpp" "fem/CMakeFiles/fem.dir/binaryIO.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/binaryIO.cpp.o.d"
  "/work/wt/driver/fem/cuthill_mckee_ordering.cpp" "fem/CMakeFiles/fem.dir/cuthill_mckee_ordering.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/cuthill_mckee_ordering.cpp.o.d"
  "/work/wt/driver/fem/elements.cpp" "fem/CMakeFiles/fem.dir/elements.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/elements.cpp.o.d"
  "/work/wt/driver/fem/geom.cpp" "fem/CMakeFiles/fem.dir/geom.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/geom.cpp.o.d"
  "/work/wt/driver/fem/getmatrix.cpp" "fem/CMakeFiles/fem.dir/getmatrix.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/getmatrix.cpp.o.d"
  "/work/wt/driver/fem/jacsolve.cpp" "fem/CMakeFiles/fem.dir/jacsolve.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/jacsolve.cpp.o.d"
  "/work/wt/driver/fem/precondition.cpp" "fem/CMakeFiles/fem.dir/precondition.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/precondition.cpp.o.d"
  "/work/wt/driver/fem/utils.cpp" "fem/CMakeFiles/fem.dir/utils.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/utils.cpp.o.d"
  "/work/wt/driver/fem/vdop.cpp" "fem/CMakeFiles/fem.dir/vdop.cpp.o" "gcc" "fem/CMakeFiles/fem.dir/vdop.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
