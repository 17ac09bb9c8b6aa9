file(REMOVE_RECURSE
  "CMakeFiles/test_run_coupled.dir/test_run_coupled.cpp.o"
  "CMakeFiles/test_run_coupled.dir/test_run_coupled.cpp.o.d"
  "test_run_coupled"
  "test_run_coupled.pdb"
  "test_run_coupled[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_run_coupled.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
