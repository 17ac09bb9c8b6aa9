file(REMOVE_RECURSE
  "CMakeFiles/test_utils.dir/test_utils.cpp.o"
  "CMakeFiles/test_utils.dir/test_utils.cpp.o.d"
  "test_utils"
  "test_utils.pdb"
  "test_utils[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_utils.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
