// Fuzz target: the initial temperature file "uv_1.txt".
#include "initial_field.h"
#include "reader_harness.h"

#include <vector>

namespace {

void read_field(const char *file_name)
{
  std::vector<double> u(64, 0.0);
  read_initial_field(file_name, u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_in_child(data, size, read_field);
}
