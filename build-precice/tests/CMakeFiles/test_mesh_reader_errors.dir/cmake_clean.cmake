file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_reader_errors.dir/test_mesh_reader_errors.cpp.o"
  "CMakeFiles/test_mesh_reader_errors.dir/test_mesh_reader_errors.cpp.o.d"
  "test_mesh_reader_errors"
  "test_mesh_reader_errors.pdb"
  "test_mesh_reader_errors[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_reader_errors.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
