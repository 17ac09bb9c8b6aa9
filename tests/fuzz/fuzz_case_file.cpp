// Fuzz target: a case file, read and checked by ReadCaseFile next to the
// files that the case files of the corpus name, and its expressions
// evaluated (fuzz_readers.h).
#include "fuzz_readers.h"
#include "reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  static const std::string case_file = fuzz_readers::LayOutCaseTree(scratch_dir());
  return read_input(data, size, fuzz_readers::case_file, case_file);
}
