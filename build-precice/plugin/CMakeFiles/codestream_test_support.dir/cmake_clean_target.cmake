file(REMOVE_RECURSE
  "libcodestream_test_support.a"
)
