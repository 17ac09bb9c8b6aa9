file(REMOVE_RECURSE
  "CMakeFiles/test_binaryio.dir/test_binaryio.cpp.o"
  "CMakeFiles/test_binaryio.dir/test_binaryio.cpp.o.d"
  "test_binaryio"
  "test_binaryio.pdb"
  "test_binaryio[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_binaryio.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
