file(REMOVE_RECURSE
  "CMakeFiles/fem.dir/binaryIO.cpp.o"
  "CMakeFiles/fem.dir/binaryIO.cpp.o.d"
  "CMakeFiles/fem.dir/cuthill_mckee_ordering.cpp.o"
  "CMakeFiles/fem.dir/cuthill_mckee_ordering.cpp.o.d"
  "CMakeFiles/fem.dir/elements.cpp.o"
  "CMakeFiles/fem.dir/elements.cpp.o.d"
  "CMakeFiles/fem.dir/geom.cpp.o"
  "CMakeFiles/fem.dir/geom.cpp.o.d"
  "CMakeFiles/fem.dir/getmatrix.cpp.o"
  "CMakeFiles/fem.dir/getmatrix.cpp.o.d"
  "CMakeFiles/fem.dir/jacsolve.cpp.o"
  "CMakeFiles/fem.dir/jacsolve.cpp.o.d"
  "CMakeFiles/fem.dir/precondition.cpp.o"
  "CMakeFiles/fem.dir/precondition.cpp.o.d"
  "CMakeFiles/fem.dir/utils.cpp.o"
  "CMakeFiles/fem.dir/utils.cpp.o.d"
  "CMakeFiles/fem.dir/vdop.cpp.o"
  "CMakeFiles/fem.dir/vdop.cpp.o.d"
  "libfem.a"
  "libfem.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fem.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
