file(REMOVE_RECURSE
  "CMakeFiles/test_precondition.dir/test_precondition.cpp.o"
  "CMakeFiles/test_precondition.dir/test_precondition.cpp.o.d"
  "test_precondition"
  "test_precondition.pdb"
  "test_precondition[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_precondition.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
