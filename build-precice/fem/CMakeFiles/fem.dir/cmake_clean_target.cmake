file(REMOVE_RECURSE
  "libfem.a"
)
