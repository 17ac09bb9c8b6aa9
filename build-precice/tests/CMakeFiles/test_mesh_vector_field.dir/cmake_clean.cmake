file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_vector_field.dir/test_mesh_vector_field.cpp.o"
  "CMakeFiles/test_mesh_vector_field.dir/test_mesh_vector_field.cpp.o.d"
  "test_mesh_vector_field"
  "test_mesh_vector_field.pdb"
  "test_mesh_vector_field[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_vector_field.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
