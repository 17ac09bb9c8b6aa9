/*
 * Pins down the binary matrix and vector files from both sides: the exact bytes the writers
 * produce, the arrays the readers return, and the error text when a file is refused. A file is a
 * header of int32 counts followed directly by the arrays, so RawFile can assemble good and broken
 * ones item by item without going through the writers. Files that a test creates go into a
 * ScratchDir. The writers and readers log to stdout, so tests capture it, and a capture has to be
 * fetched before the next one starts.
 */
#include <fem/binaryIO.h>

#include "input_error_check.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>

using IV = std::vector<int>;
using V = std::vector<double>;

namespace {

// The iterator pair reads to the end of the stream, so a file that cannot be opened gives an empty
// vector.
std::vector<unsigned char> file_bytes(const std::string &file)
{
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a file from int32 and double items in native layout.
class RawFile {
public:
  RawFile &i32(std::int32_t v) { return put(&v, sizeof v); }
  RawFile &f64(double v) { return put(&v, sizeof v); }
  // Appends n zero bytes. The temporary string lives until put has copied from it.
  RawFile &bytes(int n) { return put(std::string(n, '\0').data(), n); }
  // Returns the path so that the call can be nested in a reader's argument or an initialiser. The
  // stream closes on return, so the caller finds the complete file.
  std::string write(const std::string &file) const
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(_data.data(), static_cast<std::streamsize>(_data.size()));
    return file;
  }

private:
  // Copies the object's bytes with no padding: after one i32, an f64 starts at offset 4.
  RawFile &put(const void *p, std::size_t n)
  {
    _data.append(static_cast<const char *>(p), n);
    return *this;
  }
  std::string _data;
};

} // namespace

TEST(BinaryMatrix, IdentityFileLayout)
{
  const ScratchDir dir;
  const std::string file = dir.File("identity.bin");
  testing::internal::CaptureStdout();
  write_binMatrix(file, IV{1, 1}, IV{0, 1}, V{1.0, 1.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WriteBinMatrix: Opened file " + file + "\n"
            "WriteBinMatrix: cnt size: 2\n"
            "WriteBinMatrix: col size: 2\n"
            "WriteBinMatrix: ele size: 2\n"
            "WriteBinMatrix: Finished writing matrix..\n");
  // 12 + 8 + 8 + 16 = 44 bytes, low byte first, so the comparison holds on little-endian machines.
  // The row data are entry counts, not row starts.
  const std::vector<unsigned char> expected{
      2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,                      // counts
      1, 0, 0, 0, 1, 0, 0, 0,                                  // entries per row
      0, 0, 0, 0, 1, 0, 0, 0,                                  // columns
      0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}; // 1.0, 1.0
  EXPECT_EQ(file_bytes(file), expected);
}

TEST(BinaryMatrix, RoundTripReplacesPreviousContents)
{
  // The format ties none of the three lengths to another.
  const IV cnt{3, 0, 1};
  // The negative index shows that column values pass through unchanged.
  const IV col{2, 0, 1, 7, -4};
  const V ele{1.5, -2.25, 1e-300};
  const ScratchDir dir;
  const std::string file = dir.File("roundtrip.bin");
  testing::internal::CaptureStdout();
  write_binMatrix(file, cnt, col, ele);
  // The targets start too long (10 for 3, 4 for 3) or too short (1 for 5), so the reader must both
  // shrink and grow them.
  IV cnt_in(10, 9), col_in{1};
  V ele_in(4, 3.0);
  read_binMatrix(file, cnt_in, col_in, ele_in);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cnt_in, cnt);
  EXPECT_EQ(col_in, col);
  EXPECT_EQ(ele_in, ele);
  // A search, because the same capture begins with the writer's messages.
  EXPECT_NE(out.find("ReadBinMatrix: Opened file " + file + "\n"
                     "ReadBinMatrix: cnt size: 3\n"
                     "ReadBinMatrix: col size: 5\n"
                     "ReadBinMatrix: ele size: 3\n"
                     "ReadBinMatrix: Finished reading matrix..\n"),
            std::string::npos)
      << out;
}

TEST(BinaryVector, EmptyAndFilledRoundTrip)
{
  const ScratchDir dir;
  const std::string file = dir.File("vector.bin");
  testing::internal::CaptureStdout();
  write_binVector(file, V{});
  EXPECT_EQ(file_bytes(file), (std::vector<unsigned char>{0, 0, 0, 0}));
  // Filled beforehand, so that an empty result proves the reader cleared it.
  V v{1.0, 2.0};
  read_binVector(file, v);
  EXPECT_TRUE(v.empty());

  const V w{3.5, -0.0, 1e100};
  write_binVector(file, w);
  // 28 bytes: the second write replaced the 4-byte file instead of appending to it.
  EXPECT_EQ(file_bytes(file).size(), 4u + 3 * 8);
  read_binVector(file, v);
  EXPECT_EQ(v, w);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WriteBinVector: Opened file " + file + "\nWriteBinVector: size: 3\n"
                     "WriteBinVector: Finished writing matrix..\n"
                     "ReadBinVector: Opened file " + file + "\nReadBinVector: cnt size: 3\n"),
            std::string::npos)
      << out;
}

TEST(BinaryFiles, UnopenableFilesNameTheFileAsPassed)
{
  // The parent directory does not exist, so opening for writing cannot create the file either.
  const std::string missing = "/nonexistent_dir_for_binaryio/m.bin";
  IV i;
  V d;
  const auto expect_write_failure = [&](const std::function<void()> &write) {
    // Stays in place if nothing is thrown, so a write that returns normally fails the comparison.
    std::string message = "no error";
    try {
      write();
    } catch (const std::runtime_error &failure) {
      message = failure.what();
    }
    EXPECT_EQ(message, missing + ": cannot be opened for writing");
  };
  expect_write_failure([&] { write_binMatrix(missing, i, i, d); });
  expect_write_failure([&] { write_binVector(missing, d); });
  EXPECT_INPUT_ERROR(read_binMatrix(missing, i, i, d), missing + ": cannot open the matrix file");
  EXPECT_INPUT_ERROR(read_binVector(missing, d), missing + ": cannot open the vector file");
}

TEST(BinaryFiles, FailedWriteIsNotReportedAsSuccess)
{
  // On Linux this device opens normally, but writes to it fail as if the disk were full.
  if (!std::ofstream("/dev/full").is_open()) GTEST_SKIP() << "/dev/full is not available";
  // The matrix takes only 28 bytes, which a buffered stream can hold back until it is flushed or
  // closed, so its error may surface late. The vector takes 8004 bytes.
  for (const std::function<void()> &write :
       std::vector<std::function<void()>>{[] { write_binMatrix("/dev/full", IV{1}, IV{0}, V{1.0}); },
                                          [] { write_binVector("/dev/full", V(1000, 1.0)); }}) {
    std::string message = "no error";
    testing::internal::CaptureStdout();
    try {
      write();
    } catch (const std::runtime_error &failure) {
      message = failure.what();
    }
    // Reached with or without an exception, so the capture has ended before the next pass starts
    // another.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "/dev/full: writing failed; the file is incomplete");
  }
}

// A malformed file or a directory is refused with a message that names the
// file and the offending count, before anything is allocated from that count,
// and the arrays stay as they were.
struct MalformedCase {
  // Serves as both the file name and the trace label.
  const char *name;
  RawFile content;
  bool matrix;
  // Without the leading path, which is known only once the scratch directory exists.
  const char *message;
};

TEST(BinaryFiles, MalformedFilesAreRejected)
{
  // Each count is measured against the bytes left after the header and the preceding arrays. In
  // short_values, 12 + 8 + 8 bytes precede the values and 8 + 7 = 15 remain, one short of 2 * 8.
  // In huge_rows, 2147483647 * 4 = 8589934588 exceeds 32 bits, so the size must be computed in a
  // wider type.
  const MalformedCase cases[] = {
      {"empty_matrix", RawFile(), true, "expected a header of 3 int32 counts (12 bytes), file has 0 bytes"},
      {"short_header", RawFile().i32(1).bytes(1), true,
       "expected a header of 3 int32 counts (12 bytes), file has 5 bytes"},
      {"negative_rows", RawFile().i32(-1).i32(0).i32(0), true, "row count (cnt size) -1 is negative"},
      {"negative_cols", RawFile().i32(0).i32(-7).i32(0), true,
       "column index count (col size) -7 is negative"},
      {"huge_rows", RawFile().i32(2147483647).i32(0).i32(0).bytes(8), true,
       "row count (cnt size) 2147483647 needs 8589934588 bytes, but only 8 bytes of the file are "
       "left for it"},
      {"huge_values", RawFile().i32(1).i32(1).i32(1000000000).i32(1).i32(0).f64(1.0), true,
       "value count (ele size) 1000000000 needs 8000000000 bytes, but only 8 bytes of the file are "
       "left for it"},
      {"short_values", RawFile().i32(2).i32(2).i32(2).i32(1).i32(1).i32(0).i32(1).f64(1.0).bytes(7), true,
       "value count (ele size) 2 needs 16 bytes, but only 15 bytes of the file are left for it"},
      {"empty_vector", RawFile(), false, "expected a header of 1 int32 counts (4 bytes), file has 0 bytes"},
      {"negative_vector", RawFile().i32(-3), false, "entry count (cnt size) -3 is negative"},
      {"short_vector", RawFile().i32(3).f64(1.0).f64(2.0), false,
       "entry count (cnt size) 3 needs 24 bytes, but only 16 bytes of the file are left for it"},
  };
  const ScratchDir dir;
  for (const MalformedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.content.write(dir.File(c.name));
    const std::string expected = file + ": " + c.message;
    // Non-empty start values, so that a reader which clears or resizes before refusing is noticed.
    IV cnt{5}, col{6, 7};
    V ele{8.5};
    if (c.matrix)
      EXPECT_INPUT_ERROR(read_binMatrix(file, cnt, col, ele), expected);
    else
      EXPECT_INPUT_ERROR(read_binVector(file, ele), expected);
    EXPECT_EQ(cnt, IV{5});
    EXPECT_EQ(col, (IV{6, 7}));
    EXPECT_EQ(ele, V{8.5});
  }
}

TEST(BinaryFiles, DirectoryIsRefused)
{
  const ScratchDir dir;
  const std::string name = dir.path().string();
  IV cnt, col;
  V ele;
  // The wording differs from that for a missing file: on Linux a directory can be opened for
  // reading, and only the read fails.
  EXPECT_INPUT_ERROR(read_binMatrix(name, cnt, col, ele), name + ": cannot read the matrix file");
  EXPECT_INPUT_ERROR(read_binVector(name, ele), name + ": cannot read the vector file");
}

TEST(BinaryFiles, TrailingBytesAfterTheAnnouncedDataAreIgnored)
{
  const ScratchDir dir;
  // 4 + 16 + 3 = 23 bytes where the count asks for 20: the size check is a lower bound, not an
  // exact match.
  const std::string file = RawFile().i32(2).f64(1.0).f64(2.0).bytes(3).write(dir.File("trailing"));
  V v;
  testing::internal::CaptureStdout();
  read_binVector(file, v);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v, (V{1.0, 2.0}));
}
