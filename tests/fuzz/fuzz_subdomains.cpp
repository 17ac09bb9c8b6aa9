// Fuzz target: the element-subdomain file next to the bundled small cup mesh,
// and what the program does with the subdomains (fuzz_readers.h).
#include "fuzz_readers.h"
#include "reader_harness.h"

namespace {

void read_subdomains(const std::string &file) { fuzz_readers::subdomains(file, FEM_FUZZ_BASE_MESH); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_input(data, size, read_subdomains);
}
