// Fuzz target: the coupling configuration as the standalone coupling reads it, and the
// coupling calls of the built-in run (fuzz_readers.h).
#include "fuzz_readers.h"
#include "reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_input(data, size, fuzz_readers::coupling_config);
}
