file(REMOVE_RECURSE
  "libsolid_driver.a"
)
