file(REMOVE_RECURSE
  "CMakeFiles/test_coupling_guard.dir/test_coupling_guard.cpp.o"
  "CMakeFiles/test_coupling_guard.dir/test_coupling_guard.cpp.o.d"
  "test_coupling_guard"
  "test_coupling_guard.pdb"
  "test_coupling_guard[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_coupling_guard.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
