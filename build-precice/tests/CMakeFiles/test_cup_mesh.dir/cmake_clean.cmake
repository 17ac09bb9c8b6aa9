file(REMOVE_RECURSE
  "CMakeFiles/test_cup_mesh.dir/test_cup_mesh.cpp.o"
  "CMakeFiles/test_cup_mesh.dir/test_cup_mesh.cpp.o.d"
  "test_cup_mesh"
  "test_cup_mesh.pdb"
  "test_cup_mesh[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_cup_mesh.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
