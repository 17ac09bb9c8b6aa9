#include "initial_field.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::vector<double> read_from(const char *text, std::size_t n, double preset)
{
  const ScratchDir dir;
  const std::string name = dir.File("uv_1.txt");
  if (text) std::ofstream(name) << text;
  std::vector<double> u(n, preset);
  read_initial_field(name.c_str(), u);
  return u;
}

} // namespace

TEST(InitialField, ReadsInOrderAndKeepsWhatCannotBeRead)
{
  struct Case {
    const char *text; // nullptr: no file
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"20 21\n22 23", {20, 21, 22, 23}},
      {"20 21 22 23 24 25", {20, 21, 22, 23}}, // numbers after the last node are ignored
      {"20 21", {20, 21, 0, 0}},               // a short file leaves the tail
      {"20 x 22 23", {20, 0, 0, 0}},           // reading stops at a bad token
      {"", {0, 0, 0, 0}},
      {nullptr, {0, 0, 0, 0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(read_from(c.text, 4, 0.0), c.expected) << (c.text ? c.text : "(no file)");
}
