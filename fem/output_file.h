#pragma once
// Output files that are either complete or not there: written under a
// temporary name beside the file, flushed, closed and checked, and only then
// renamed over it, so that a full disk, a vanished directory or a run killed
// half-way never leaves a cut file under the real name, and a failed write is
// an error instead of a success.
#include <fstream>
#include <stdexcept>
#include <string>

namespace fem {

// A file that could not be written completely: "<file>: cannot be written (<why>)".
class OutputError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// One output file. A target that exists and is not a regular file (a device
// such as /dev/null or /dev/full, a pipe) is written in place: there is no
// file to replace, and renaming over it would replace the device.
class OutputFile
{
public:
  // What the temporary becomes when the object goes without Commit.
  enum class Unfinished { remove, keep };

  // Opens "<file>.part" (or the file itself, see above) for writing, from
  // its end with std::ios::app in mode, else from empty; whether that worked
  // is IsOpen(). A kept unfinished temporary holds what was written before a
  // failure (a history cut by an error).
  explicit OutputFile(std::string file, std::ios::openmode mode = std::ios::out,
                      Unfinished unfinished = Unfinished::remove);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  std::ofstream &Stream() { return _out; }
  bool IsOpen() const { return _out.is_open(); }
  // The file as given, and the name written until Commit.
  const std::string &File() const { return _file; }
  const std::string &WrittenName() const { return _written; }
  // Flushes, closes, checks and renames; throws OutputError naming the file
  // on any failure, and then removes the temporary. Once only.
  void Commit();
  // As Commit, without throwing: the reason of a failure, empty on success.
  std::string TryCommit();
  // Closes and removes the temporary whatever Unfinished says: nothing worth
  // keeping was written. The file itself stays as it was.
  void Discard();

private:
  std::string _file;
  std::string _written;
  Unfinished _unfinished;
  std::ofstream _out;
  std::string _open_error; // why opening failed, from errno
  bool _done = false;
};

// Puts text into file through an OutputFile; throws OutputError naming the file.
void WriteFileAtomically(const std::string &file, const std::string &text);

} // namespace fem
