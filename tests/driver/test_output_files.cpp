// Output files are complete or not there: written under a temporary name,
// checked, renamed; a write that fails is an error, never a success.
#include "case_run.h"
#include "run_guarded.h"
#include "mesh_test_support.h"
#include "rectangle_mesh.h"
#include <fem/output_file.h>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace fs = std::filesystem;

namespace {

// On Linux each write to this device fails with "No space left on device", which gives a full disk
// without special rights. Other systems may lack it, so its users skip.
bool have_dev_full() { return fs::exists("/dev/full"); }

// A scratch directory on a tmpfs of 16 KiB, where root may mount one.
class SmallDisk
{
public:
  // A mount that is refused is not an error here; the caller asks Mounted() and skips.
  SmallDisk() : _mounted(mount("tmpfs", _dir.path().c_str(), "tmpfs", 0, "size=16k") == 0) {}
  ~SmallDisk()
  {
    // The destructor body runs before the members are destroyed, so the file system is detached
    // while its directory still exists. MNT_DETACH succeeds even if something on it is still open.
    if (_mounted) umount2(_dir.path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return _mounted; }
  const ScratchDir &Dir() const { return _dir; }

private:
  // It must stay declared before _mounted: members are initialised in this order, and the mount
  // needs the path.
  ScratchDir _dir;
  bool _mounted;
};

// Other exception types pass through and fail the test.
std::string output_error(const std::function<void()> &write)
{
  try {
    write();
  } catch (const fem::OutputError &error) {
    return error.what();
  }
  return "no error";
}

TEST(OutputFiles, TheOldFileStaysUntilTheNewOneIsComplete)
{
  ScratchDir dir;
  const std::string file = dir.Write("out.txt", "old\n");
  {
    fem::OutputFile out(file);
    ASSERT_TRUE(out.IsOpen());
    out.Stream() << "new\n";
    // Without the flush the text could still sit in the stream's buffer, and the next check would
    // hold even for a file written in place.
    out.Stream().flush();
    EXPECT_EQ(file_contents(file), "old\n");
    EXPECT_EQ(out.WrittenName(), file + ".part");
    out.Commit();
  }
  EXPECT_EQ(file_contents(file), "new\n");
  EXPECT_FALSE(fs::exists(file + ".part"));
  // Dropped without Commit: the old file stays, the temporary goes unless kept.
  for (const auto unfinished : {fem::OutputFile::Unfinished::remove, fem::OutputFile::Unfinished::keep}) {
    { fem::OutputFile(file, std::ios::out, unfinished).Stream() << "cut"; }
    // The unnamed OutputFile was destroyed at the end of its statement, without a Commit.
    EXPECT_EQ(file_contents(file), "new\n");
    EXPECT_EQ(fs::exists(file + ".part"), unfinished == fem::OutputFile::Unfinished::keep);
  }
}

TEST(OutputFiles, WritesThatFailAreErrors)
{
  ScratchDir dir;
  fs::create_directory(dir.File("a_directory"));
  EXPECT_EQ(output_error([&] { fem::WriteFileAtomically(dir.File("a_directory"), "x"); }),
            dir.File("a_directory") + ": cannot be written (Is a directory)");
  EXPECT_EQ(output_error([&] { fem::WriteFileAtomically(dir.File("gone/x.txt"), "x"); }),
            dir.File("gone/x.txt") + ": cannot be written (No such file or directory)");
  // Devices are written in place, not replaced by a rename.
  EXPECT_EQ(output_error([&] { fem::WriteFileAtomically("/dev/null", "x"); }), "no error");
  // A rename onto the name would have left a regular file here.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (!have_dev_full()) GTEST_SKIP() << "/dev/full is not available";
  EXPECT_EQ(output_error([&] { fem::WriteFileAtomically("/dev/full", "x"); }),
            "/dev/full: cannot be written (No space left on device)");
  const Mesh mesh = quiet_mesh(data_file("two_triangles.txt"));
  EXPECT_EQ(output_error([&] { mesh.Write_ascii_matlab("/dev/full", {1, 2, 3, 4}); }),
            "/dev/full: cannot be written (No space left on device)");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// message is compared in full for the device and searched for within the output on the small disk.
// absent is empty where no file is looked for.
struct FullDiskCase {
  const char *what;
  std::string output;   // the "output" object of the case
  std::string message;  // the error line, after "solid-heat: " or the case file's name
  std::string absent;   // a file that must not be left under its real name
};

// Runs a 10 x 10 square for 20 steps with the given output object.
std::pair<int, std::string> run_square(const ScratchDir &dir, const std::string &output)
{
  WriteRectangleMesh(dir.File("sq.txt"), dir.File("sq_sd.txt"), 0.0, 1.0, 0.0, 1.0, 10, 10);
  // The output text is pasted in as it stands, just before the last brace of the case, so a caller
  // can close its object and append further keys.
  const std::string file = dir.Write("case.json", R"({"mesh": "sq.txt", "initial": {"value": "x*y"},
    "boundary": [{"where": "outer", "type": "dirichlet", "value": 0}],
    "time": {"step": 0.01, "end": 0.2}, "output": )" + output + "}");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_guarded([&] { return RunCaseFile(file); });
  testing::internal::GetCapturedStdout();
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(OutputFiles, ARunOnAFullDiskFailsWithoutCutFiles)
{
  if (!have_dev_full()) GTEST_SKIP() << "/dev/full is not available";
  for (const FullDiskCase &c : std::vector<FullDiskCase>{
           {"final on /dev/full", R"({"final": "/dev/full"})",
            "solid-heat: /dev/full: cannot be written (No space left on device)", ""},
           {"history on /dev/full", R"({"history": "/dev/full"})",
            "solid-heat: writing \"/dev/full\" failed; it is incomplete", ""}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const auto [status, err] = run_square(dir, c.output);
    EXPECT_EQ(status, EXIT_FAILURE);
    EXPECT_EQ(err, c.message + "\n");
  }
  SmallDisk disk;
  // By now the device cases have run; only the rest of the test is skipped.
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
  const std::string full = disk.Dir().path().string();
  for (const FullDiskCase &c : std::vector<FullDiskCase>{
           {"final", R"({"final": ")" + full + R"(/u.txt"})",
            "solid-heat: " + full + "/u.txt: cannot be written (No space left on device)", "u.txt"},
           {"history", R"({"history": ")" + full + R"(/h.csv"})",
            "solid-heat: writing \"" + full + "/h.csv.part\" failed; it is incomplete", "h.csv"},
           {"vtk series", R"({"vtk": ")" + full + R"(/s"})", "cannot be written", "s_000001.vtu"}}) {
    SCOPED_TRACE(c.what);
    // What an earlier case left, such as an unfinished .part file, must go before the disk is
    // filled anew. With pages of 4 KiB the 14000 bytes of filler need four, as three hold only
    // 12288, and four are the whole 16 KiB.
    for (const auto &entry : fs::directory_iterator(full)) fs::remove_all(entry.path());
    // Takes the last page: nothing more fits.
    disk.Dir().Write("filler", std::string(14000, '\0'));
    // Mesh and case file go to a directory off the small disk, so that only the output meets the
    // lack of space.
    ScratchDir dir;
    const auto [status, err] = run_square(dir, c.output);
    EXPECT_EQ(status, EXIT_FAILURE);
    EXPECT_TRUE(contains(err, c.message)) << err;
    // Only the real name must be absent; the history message itself names the .part file as
    // incomplete.
    EXPECT_FALSE(fs::exists(full + "/" + c.absent));
  }
}

TEST(OutputFiles, ACaseRefusedBeforeItsFirstStepLeavesNoHistory)
{
  ScratchDir dir;
  // The text closes the output object and adds a stop key beside it, asking for subdomain 7.
  const auto [status, err] = run_square(dir, R"({"history": "h.csv"}, "stop": {"subdomain": 7, "above": 1, "share": 1})");
  EXPECT_EQ(status, EXIT_FAILURE) << err;
  // Neither the temporary nor the final name may exist.
  EXPECT_FALSE(fs::exists(dir.File("h.csv.part")));
  EXPECT_FALSE(fs::exists(dir.File("h.csv")));
}

} // namespace
