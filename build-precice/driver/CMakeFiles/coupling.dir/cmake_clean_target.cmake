file(REMOVE_RECURSE
  "libcoupling.a"
)
