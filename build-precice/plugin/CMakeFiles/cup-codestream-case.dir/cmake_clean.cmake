file(REMOVE_RECURSE
  "CMakeFiles/cup-codestream-case.dir/codeStreamTemplate.C.o"
  "CMakeFiles/cup-codestream-case.dir/codeStreamTemplate.C.o.d"
  "libcodeStream_0aff79a324c8d829c83c60bf093607a02e715310.pdb"
  "libcodeStream_0aff79a324c8d829c83c60bf093607a02e715310.so"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/cup-codestream-case.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
