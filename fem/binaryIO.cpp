/*
 * Stores sparse matrices and vectors of doubles as raw native bytes, each file starting with its
 * int32 counts, and reads them back. A writer checks that the sizes fit int32, opens the file,
 * writes all counts and then the arrays in the same order, and commits last. A reader takes the
 * counts first, charges each against the bytes left in the file, and only then allocates local
 * vectors, fills them and moves them to the caller. Nothing is converted, so both sides need the
 * same byte order and type sizes.
 */
#include "binaryIO.h"

#include "console.h"
#include "input_error.h"
#include "output_file.h"
#include "precondition.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>

namespace fem {

namespace {

// The file appears under its name only once it is complete.
std::unique_ptr<OutputFile> open_for_writing(const std::string &file)
{
  auto out = std::make_unique<OutputFile>(file, std::ios::binary);
  if (!out->IsOpen()) throw std::runtime_error(file + ": cannot be opened for writing");
  return out;
}

// A directory opens as a file but fails on the first read.
std::ifstream open_for_reading(const std::string &file, const char *kind)
{
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) throw InputError(file, "", std::string("cannot open the ") + kind);
  // Forces a first read, so that an unreadable path is reported here and not as a short header.
  in.peek();
  if (in.bad()) throw InputError(file, "", std::string("cannot read the ") + kind);
  // An empty file makes peek set the end-of-file flag; with it cleared, the stream reaches
  // read_counts, which reports 0 bytes found.
  in.clear();
  return in;
}

template <class T> bool fits_int32(const std::vector<T> &v)
{
  return v.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

template <class T> void write_count(std::ofstream &out, const std::vector<T> &v)
{
  const std::int32_t n = static_cast<std::int32_t>(v.size());
  out.write(reinterpret_cast<const char *>(&n), sizeof n);
}

template <class T> void write_array(std::ofstream &out, const std::vector<T> &v)
{
  out.write(reinterpret_cast<const char *>(v.data()),
            static_cast<std::streamsize>(v.size() * sizeof(T)));
}

// Bytes between the current read position and the end of the file; 0 when
// the stream cannot tell (not a regular file).
std::int64_t remaining_bytes(std::ifstream &in)
{
  const std::streampos here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  // Puts the position back, since the callers go on reading from where they were.
  in.seekg(here);
  if (here < 0 || end < here || !in) {
    in.clear();
    return 0;
  }
  return static_cast<std::int64_t>(end - here);
}

// Reads the leading int32 counts; the file must be long enough to hold them.
template <std::size_t N>
void read_counts(std::ifstream &in, const std::string &file, std::int32_t (&counts)[N])
{
  const std::int64_t have = remaining_bytes(in);
  if (have < static_cast<std::int64_t>(sizeof counts))
    throw InputError(file, "", "expected a header of " + std::to_string(N) + " int32 counts (" +
                                   std::to_string(sizeof counts) + " bytes), file has " +
                                   std::to_string(have) + " bytes");
  in.read(reinterpret_cast<char *>(counts), sizeof counts);
  if (!in) throw InputError(file, "", "read error in the header of int32 counts");
}

// Checks one announced count against what the rest of the file can hold and
// takes its bytes off the budget, before anything is allocated for it.
void check_count(const std::string &file, const char *name, std::int32_t count,
                 std::int64_t entry_bytes, std::int64_t &budget)
{
  if (count < 0)
    throw InputError(file, "", std::string(name) + " " + std::to_string(count) + " is negative");
  // The product is formed in 64 bits: even the largest int32 count times 8 bytes, about 1.7e10,
  // cannot overflow.
  const std::int64_t need = count * entry_bytes;
  if (need > budget)
    throw InputError(file, "", std::string(name) + " " + std::to_string(count) + " needs " +
                                   std::to_string(need) + " bytes, but only " +
                                   std::to_string(budget) + " bytes of the file are left for it");
  // For matrix counts 2, 3 and 3, the 44 bytes after the header shrink to 36, 24 and 0; one byte
  // fewer would fail at the third count.
  budget -= need;
}

// A writer must not report success for a file that did not reach the disk.
void check_written(OutputFile &out, const std::string &file)
{
  // The single writes are not checked; a nonempty result here is the only sign of failure, so this
  // must follow the last write.
  if (!out.TryCommit().empty())
    throw std::runtime_error(file + ": writing failed; the file is incomplete");
}

// Fills v to the size it already has, so the caller sizes it from a checked count first; an empty
// v reads nothing.
template <class T>
void read_array(std::ifstream &in, const std::string &file, std::vector<T> &v)
{
  in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
  if (!in)
    throw InputError(file, "", "read error after " + std::to_string(in.gcount()) + " bytes of an array");
}

} // namespace

void write_binMatrix(const std::string &file, const std::vector<int> &cnt,
                     const std::vector<int> &col, const std::vector<double> &ele)
{
  // Checked before the file is opened; write_count's cast to int32 relies on it.
  FEM_PRECONDITION(fits_int32(cnt) && fits_int32(col) && fits_int32(ele));
  const std::unique_ptr<OutputFile> file_out = open_for_writing(file);
  // The stream belongs to file_out, which must stay alive until check_written has committed.
  std::ofstream &out = file_out->Stream();
  console() << "WriteBinMatrix: Opened file " << file << std::endl;
  console() << "WriteBinMatrix: cnt size: " << cnt.size() << std::endl;
  write_count(out, cnt);
  console() << "WriteBinMatrix: col size: " << col.size() << std::endl;
  write_count(out, col);
  console() << "WriteBinMatrix: ele size: " << ele.size() << std::endl;
  write_count(out, ele);
  write_array(out, cnt);
  write_array(out, col);
  write_array(out, ele);
  check_written(*file_out, file);
  console() << "WriteBinMatrix: Finished writing matrix.." << std::endl;
}

void read_binMatrix(const std::string &file, std::vector<int> &cnt, std::vector<int> &col,
                    std::vector<double> &ele)
{
  std::ifstream in = open_for_reading(file, "matrix file");
  console() << "ReadBinMatrix: Opened file " << file << std::endl;

  std::int32_t counts[3] = {};
  read_counts(in, file, counts);
  // Taken after the header is read, so the budget covers the arrays alone; all three counts draw
  // on it in turn, so together they cannot exceed the file.
  std::int64_t budget = remaining_bytes(in);
  check_count(file, "row count (cnt size)", counts[0], sizeof(std::int32_t), budget);
  check_count(file, "column index count (col size)", counts[1], sizeof(std::int32_t), budget);
  check_count(file, "value count (ele size)", counts[2], sizeof(double), budget);

  std::vector<int> file_cnt(counts[0]);
  console() << "ReadBinMatrix: cnt size: " << counts[0] << std::endl;
  std::vector<int> file_col(counts[1]);
  console() << "ReadBinMatrix: col size: " << counts[1] << std::endl;
  std::vector<double> file_ele(counts[2]);
  console() << "ReadBinMatrix: ele size: " << counts[2] << std::endl;
  read_array(in, file, file_cnt);
  read_array(in, file, file_col);
  read_array(in, file, file_ele);
  in.close();
  // Reached only when all three arrays were read in full; an exception before this leaves the
  // caller's vectors untouched, and the moves copy no entries.
  cnt = std::move(file_cnt);
  col = std::move(file_col);
  ele = std::move(file_ele);
  console() << "ReadBinMatrix: Finished reading matrix.." << std::endl;
}

void write_binVector(const std::string &file, const std::vector<double> &v)
{
  FEM_PRECONDITION(fits_int32(v));
  const std::unique_ptr<OutputFile> file_out = open_for_writing(file);
  std::ofstream &out = file_out->Stream();
  console() << "WriteBinVector: Opened file " << file << std::endl;
  console() << "WriteBinVector: size: " << v.size() << std::endl;
  // With one count ahead, three values give 4 + 24 = 28 bytes.
  write_count(out, v);
  write_array(out, v);
  check_written(*file_out, file);
  console() << "WriteBinVector: Finished writing matrix.." << std::endl;
}

void read_binVector(const std::string &file, std::vector<double> &v)
{
  std::ifstream in = open_for_reading(file, "vector file");
  console() << "ReadBinVector: Opened file " << file << std::endl;

  std::int32_t count[1] = {};
  read_counts(in, file, count);
  std::int64_t budget = remaining_bytes(in);
  // Here the one count has the whole budget: after the 4-byte header, 24 remaining bytes allow at
  // most 3 entries.
  check_count(file, "entry count (cnt size)", count[0], sizeof(double), budget);

  std::vector<double> file_v(count[0]);
  console() << "ReadBinVector: cnt size: " << count[0] << std::endl;
  read_array(in, file, file_v);
  in.close();
  v = std::move(file_v);
}

} // namespace fem
