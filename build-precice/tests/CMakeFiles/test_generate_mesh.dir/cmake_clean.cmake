file(REMOVE_RECURSE
  "CMakeFiles/test_generate_mesh.dir/test_generate_mesh.cpp.o"
  "CMakeFiles/test_generate_mesh.dir/test_generate_mesh.cpp.o.d"
  "test_generate_mesh"
  "test_generate_mesh.pdb"
  "test_generate_mesh[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_generate_mesh.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
