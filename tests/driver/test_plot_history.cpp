// tools/plot-history: the PNG it draws from a history CSV, the columns it
// finds by name (its summary line is gnuplot's own reading of them), and
// the input it refuses. Drawing is skipped where gnuplot is absent.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sstream>

namespace fs = std::filesystem;

namespace {

// run() changes into the scratch directory before it starts bash, so FEM_SOURCE_DIR has to be an
// absolute path for the script to be found.
const std::string script = std::string(FEM_SOURCE_DIR) + "/tools/plot-history";

// Reads in binary mode, so the PNG bytes arrive unchanged. A file that cannot be opened gives an
// empty string instead of an error, which is how a missing image fails the size check in
// expect_png.
std::string contents(const fs::path &file)
{
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shell_quoted(const std::string &word)
{
  // Nothing can be escaped inside single quotes, so each quote in the word closes the string, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : word) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The shell itself returns a nonzero status for an unknown command, so a missing gnuplot and one
// that fails to start both count as absent.
bool have_gnuplot() { return std::system("gnuplot --version >/dev/null 2>&1") == 0; }

// A cup history of three steps, 1 h apart.
const char *cup_history = "t,coffee_average,hot_share,iterations,solve_seconds\n"
                          "0,85,100,60,0.001\n"
                          "3600,62.5,80.25,61,0.0012\n"
                          "7200,50.125,59.5,59,0.0009\n";

// A history of another case, its statistics in an unusual order and with
// Windows line ends and blanks in the header.
const char *plain_history = "t, max ,mean,min,iterations,solve_seconds\r\n"
                            "0,5,3,1,3,0.0001\r\n"
                            "0.5,5.6,3.6,1.6,3,0.0001\r\n"
                            "1,6.2,4.2,2.2,4,0.0001\r\n";

class PlotHistory : public testing::Test
{
protected:
  // Runs the script in the scratch directory under bash with the PATH given
  // (the test's own by default); returns its exit status and keeps its output.
  int run(const std::vector<std::string> &arguments, const std::string &path = std::getenv("PATH"))
  {
    // The cd comes first so that file arguments and the two redirections are relative to the
    // scratch directory. PATH is set for this one command only, and bash is named by its full path
    // because the PATH given may not contain it.
    std::string command = "cd " + shell_quoted(dir.path().string()) + " && PATH=" + shell_quoted(path) +
                          " /bin/bash " + shell_quoted(script);
    for (const std::string &argument : arguments) command += " " + shell_quoted(argument);
    command += " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    output = contents(dir.path() / "out.txt");
    errors = contents(dir.path() / "err.txt");
    // A script ended by a signal has no exit status; -1 then matches neither the 0 nor the 1 the
    // tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Expects a PNG image of 900 x 560 pixels (width and height of its IHDR chunk).
  void expect_png(const fs::path &file)
  {
    const std::string png = contents(file);
    // The checks below read bytes 0 to 23, and substr throws when its start lies past the end, so
    // a short or missing file has to stop here.
    ASSERT_GT(png.size(), 24u) << file;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // The length is passed explicitly because the literal begins with a zero byte, which would
    // otherwise end it. Both numbers are big-endian: 0x0384 is 900 and 0x0230 is 560.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x84\0\0\x02\x30", 8));
  }

  ScratchDir dir;
  std::string output, errors;
};

} // namespace

TEST_F(PlotHistory, DrawsWhatTheHistoryNames)
{
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox)";
  dir.Write("cup history.csv", cup_history);
  dir.Write("heat.csv", plain_history);
  const struct {
    const char *name;
    std::vector<std::string> arguments;
    // The ranges are the smallest and largest values, not the first and last: iterations run 60,
    // 61, 59 and give 59 to 61. Cup times are shown in hours, so 7200 s becomes 2 h.
    std::string summary;
  } cases[] = {
      {"cooling curve over hours, the hot share on the second axis",
       {"cup history.csv", "it's cooling.png"},
       "it's cooling.png: t from 0 to 2 h, coffee_average from 50.125 to 85, hot_share from 59.5 to 100\n"},
      {"min, mean and max over seconds, found by name",
       {"heat.csv", "heat.png"},
       "heat.png: t from 0 to 1 s, min from 1 to 2.2, mean from 3 to 4.2, max from 5 to 6.2\n"},
      {"a column by name, cup time in hours",
       {"cup history.csv", "iterations.png", "iterations"},
       "iterations.png: t from 0 to 2 h, iterations from 59 to 61\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Stops the test at the first failed run, since the summary and the image would mean nothing
    // after it.
    ASSERT_EQ(run(c.arguments), 0) << errors;
    EXPECT_EQ(output, c.summary);
    expect_png(dir.path() / c.arguments[1]);
  }
}

TEST_F(PlotHistory, RefusesWithAReasonAndLeavesNoImage)
{
  dir.Write("cup.csv", cup_history);
  dir.Write("no_time.csv", "time,min,mean,max\n0,1,2,3\n");
  dir.Write("header_only.csv", "t,min,mean,max,iterations,solve_seconds\n");
  dir.Write("other.csv", "t,u,iterations\n0,1,3\n");
  // Every column is found here and rows exist, so the header checks pass and the refusal has to
  // come from the drawing itself.
  dir.Write("text.csv", "t,min,mean,max\n0,a,b,c\n1,d,e,f\n");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    // False only for the wrong argument count, which must be reported even where gnuplot is
    // absent.
    bool needs_gnuplot;
  } cases[] = {
      {{"cup.csv"}, "plot-history: expects two or three arguments\nUsage: tools/plot-history", false},
      {{"missing.csv", "out.png"}, "plot-history: missing.csv: cannot be read\n", true},
      {{"cup.csv", "no/such/dir/out.png"},
       "plot-history: no/such/dir/out.png: cannot be written (no writable directory no/such/dir)\n", true},
      {{"no_time.csv", "out.png"}, "plot-history: no_time.csv: no column \"t\" in the header (time, min, mean, max)\n",
       true},
      {{"header_only.csv", "out.png"}, "plot-history: header_only.csv: no data rows below the header\n", true},
      {{"cup.csv", "out.png", "coffee"},
       "plot-history: cup.csv: no column \"coffee\" in the header "
       "(t, coffee_average, hot_share, iterations, solve_seconds)\n",
       true},
      {{"cup.csv", "out.png", "t"}, "plot-history: t is the time axis; name another column", true},
      {{"other.csv", "out.png"},
       "plot-history: other.csv: neither coffee_average nor min, mean and max in the header (t, u, iterations); "
       "name a column to draw\n",
       true},
      {{"text.csv", "out.png"}, "plot-history: gnuplot could not draw text.csv into out.png\n", true},
  };
  const bool gnuplot = have_gnuplot();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    if (c.needs_gnuplot && !gnuplot) continue;
    EXPECT_EQ(run(c.arguments), 1);
    // Searches for a part of the error output, because some messages are given only up to where
    // the usage text or a further explanation follows.
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // All rows share one scratch directory and, where they name a plain image, the name out.png,
    // so an image left by one row also fails the rows after it.
    EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
  }
}

TEST_F(PlotHistory, SaysWhenGnuplotIsMissing)
{
  dir.Write("cup.csv", cup_history);
  // An empty directory as the whole PATH hides gnuplot even on a machine that has it, so this test
  // needs no skip.
  const fs::path empty_bin = dir.path() / "empty-bin";
  fs::create_directory(empty_bin);
  EXPECT_EQ(run({"cup.csv", "out.png"}, empty_bin.string()), 1);
  // Compares the whole error output, so a stray "command not found" from any other tool the script
  // called would fail the test too.
  EXPECT_EQ(errors, "plot-history: gnuplot is not installed (Debian: gnuplot-nox)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
}
