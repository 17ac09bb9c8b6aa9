/*
 * Checks how a text file of temperatures becomes a vector of nodal values, and what is reported
 * when file and mesh do not match. Each helper writes its text to a scratch directory of its own,
 * runs read_initial_field on it and returns the outcome, so the cases share no files. Partial or
 * absent input is expected to give a result and a warning, while unusable input is expected to
 * throw InputError, which the last test also observes through the exit status of the program.
 */
#include "initial_field.h"

#include "test_files.h"

#include <fem/input_error.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <string>

namespace {

// preset is what the entries hold before the reading, so it shows through wherever the reader
// stores nothing.
std::vector<double> read_from(const char *text, std::size_t n, double preset)
{
  const ScratchDir dir;
  const std::string name = dir.File("uv_1.txt");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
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

namespace {

// What read_initial_field says of a file with the given text (nullptr: no file) for n entries.
std::pair<std::string, std::vector<double>> warning_for(const char *text, std::size_t n)
{
  const ScratchDir dir;
  const std::string name = dir.File("uv_1.txt");
  if (text) std::ofstream(name) << text;
  std::vector<double> u(n, 0.0);
  const InitialFieldReading reading = read_initial_field(name.c_str(), u);
  // The warning is given the bare name, not the scratch path, so the expected texts can be written
  // out in full.
  std::string warning = initial_field_warning("uv_1.txt", reading, n);
  return {warning, u};
}

} // namespace

TEST(InitialField, SaysWhatItReadWhenTheFileIsNotOneValuePerNode)
{
  struct Case {
    const char *text; // nullptr: no file
    std::string warning;
  };
  const std::string outside = " outside the coffee start";
  // The value number in a warning is one more than the count read: "20 x" gives 1 value and stops
  // at value 2. The 36-character token is shown by its first 24 characters and an ellipsis.
  const Case cases[] = {
      {"20 21\n22 23", ""},
      {"18.5 -3 1e3 0", ""},
      {"20 21", "solid-heat: warning: uv_1.txt: read 2 values of the mesh's 4 nodes; the other nodes" +
                    outside + " at 0 \u00baC"},
      {"20 x 22 23", "solid-heat: warning: uv_1.txt: read 1 values of the mesh's 4 nodes, stopped at "
                     "\"x\" (value 2); the other nodes" + outside + " at 0 \u00baC"},
      {"20 21 abcdefghijklmnopqrstuvwxyz0123456789",
       "solid-heat: warning: uv_1.txt: read 2 values of the mesh's 4 nodes, stopped at "
       "\"abcdefghijklmnopqrstuvwx...\" (value 3); the other nodes" + outside + " at 0 \u00baC"},
      {"20 21 22 23 24", "solid-heat: warning: uv_1.txt: holds more values than the mesh's 4 nodes; "
                         "the rest is ignored"},
      {nullptr, "solid-heat: warning: uv_1.txt: cannot be opened; every node outside the coffee starts "
                "at 0 \u00baC"},
  };
  for (const Case &c : cases) EXPECT_EQ(warning_for(c.text, 4).first, c.warning) << (c.text ? c.text : "(no file)");
}

TEST(InitialField, RefusesWhatCannotBeMeant)
{
  const ScratchDir dir;
  std::filesystem::create_directory(dir.File("uv_dir"));
  std::vector<double> u(2, 0.0);
  const auto refusal = [&](const std::string &file) {
    try {
      read_initial_field(file.c_str(), u);
    } catch (const InputError &error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(refusal(dir.File("uv_dir")),
            dir.File("uv_dir") + ": cannot read the initial temperature file: not a regular file");
  // The message shows the parsed number, not the token, so 1e7 comes back as 1e+07. It is a finite
  // number, but above the limit of 1e6.
  for (const auto &[text, shown] : std::vector<std::pair<std::string, std::string>>{
           {"20 1e308", "1e+308"}, {"20 -300", "-300"}, {"20 1e7", "1e+07"}}) {
    const std::string file = dir.Write("uv_1.txt", text);
    EXPECT_EQ(refusal(file), file + ": value 2: expected a temperature in degrees Celsius from -273.15 "
                                    "to 1e6, found \"" + shown + "\"");
  }
}

TEST(InitialField, TheBuiltInRunRefusesADirectoryBeforeItStarts)
{
  const ScratchDir dir;
  dir.Write("case/generate_mesh/coffee_cup.txt", file_contents(data_file("small_cup.txt")));
  dir.Write("case/generate_mesh/coffee_cup_sd.txt", file_contents(data_file("small_cup_sd.txt")));
  // This puts a directory where the run looks for its field file, and also ensures that case/solid
  // exists for the cd below.
  std::filesystem::create_directories(dir.path() / "case/solid/uv_1.txt");
  const std::string command = "cd '" + (dir.path() / "case/solid").string() + "' && '" +
                              std::string(FEM_BINARY_DIR) + "/driver/solid-heat' > /dev/null 2> '" +
                              dir.File("err.txt") + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code; WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(file_contents(dir.File("err.txt")),
            "uv_1.txt: cannot read the initial temperature file: not a regular file\n");
}
