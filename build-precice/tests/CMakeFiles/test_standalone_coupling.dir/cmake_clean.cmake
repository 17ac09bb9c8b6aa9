file(REMOVE_RECURSE
  "CMakeFiles/test_standalone_coupling.dir/test_standalone_coupling.cpp.o"
  "CMakeFiles/test_standalone_coupling.dir/test_standalone_coupling.cpp.o.d"
  "test_standalone_coupling"
  "test_standalone_coupling.pdb"
  "test_standalone_coupling[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_standalone_coupling.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
