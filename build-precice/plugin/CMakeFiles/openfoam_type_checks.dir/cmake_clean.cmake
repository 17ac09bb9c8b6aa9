file(REMOVE_RECURSE
  "CMakeFiles/openfoam_type_checks.dir/checkFoamTypes.C.o"
  "CMakeFiles/openfoam_type_checks.dir/checkFoamTypes.C.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/openfoam_type_checks.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
