// Fuzz target: the binary vector file (fuzz_readers.h).
#include "fuzz_readers.h"
#include "reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_input(data, size, fuzz_readers::bin_vector);
}
