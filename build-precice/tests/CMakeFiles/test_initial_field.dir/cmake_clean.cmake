file(REMOVE_RECURSE
  "CMakeFiles/test_initial_field.dir/test_initial_field.cpp.o"
  "CMakeFiles/test_initial_field.dir/test_initial_field.cpp.o.d"
  "test_initial_field"
  "test_initial_field.pdb"
  "test_initial_field[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_initial_field.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
