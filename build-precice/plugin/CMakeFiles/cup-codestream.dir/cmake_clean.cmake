file(REMOVE_RECURSE
  "CMakeFiles/cup-codestream.dir/codeStreamTemplate.C.o"
  "CMakeFiles/cup-codestream.dir/codeStreamTemplate.C.o.d"
  "libcodeStream_01d98f493333798350775ec50041fe851e8f887e.pdb"
  "libcodeStream_01d98f493333798350775ec50041fe851e8f887e.so"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/cup-codestream.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
