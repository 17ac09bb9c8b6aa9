file(REMOVE_RECURSE
  "CMakeFiles/test_codestream_case.dir/tests/test_codestream_case.cpp.o"
  "CMakeFiles/test_codestream_case.dir/tests/test_codestream_case.cpp.o.d"
  "test_codestream_case"
  "test_codestream_case.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_codestream_case.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
