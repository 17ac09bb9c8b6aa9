/*
 * Output goes to a temporary beside the target, or straight into a target such as a device, as the
 * constructor decides. A failed open does not throw: its reason waits in _open_error until a
 * commit reports it. TryCommit, Discard and the destructor all end the writing, and _done makes
 * sure that a finished object is not closed or removed again.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fem {

namespace {

// An existing target that is not a regular file is written in place.
bool written_in_place(const std::string &file)
{
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  // A missing target or a failed status query gives false, so the temporary is used. A directory
  // also gives false and is rejected by the constructor.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

} // namespace

OutputFile::OutputFile(std::string file, std::ios::openmode mode, Unfinished unfinished)
    : _file(std::move(file)), _unfinished(unfinished)
{
  // "out.txt" is written as "out.txt.part"; from here on, _written != _file means that there is a
  // temporary to rename or remove.
  _written = written_in_place(_file) ? _file : _file + ".part";
  errno = 0;
  // Appending continues a temporary that a stopped run left behind.
  const std::ios::openmode start = (mode & std::ios::app) ? std::ios::app : std::ios::trunc;
  _out.open(_written, mode | std::ios::out | start);
  if (!_out.is_open()) _open_error = errno != 0 ? std::strerror(errno) : "cannot be opened";
  // A directory of that name is found now, not when the rename fails at the end.
  std::error_code error;
  if (_out.is_open() && _written != _file && std::filesystem::is_directory(_file, error)) {
    _out.close();
    std::remove(_written.c_str());
    _open_error = std::strerror(EISDIR);
  }
}

OutputFile::~OutputFile()
{
  if (_done || !_out.is_open()) return;
  _out.close();
  if (_written != _file && _unfinished == Unfinished::remove) std::remove(_written.c_str());
}

std::string OutputFile::TryCommit()
{
  if (_done) return "written already";
  // Set before anything can fail, so a failed commit cannot be repeated.
  _done = true;
  if (!_out.is_open()) return _open_error;
  errno = 0;
  _out.flush();
  _out.close();
  std::string why;
  // Stream errors are sticky: a write that failed long before the commit is still seen here.
  if (!_out) why = errno != 0 ? std::strerror(errno) : "the data could not be written completely";
  if (why.empty() && _written != _file) {
    std::error_code error;
    std::filesystem::rename(_written, _file, error);
    if (error) why = error.message();
  }
  if (!why.empty() && _written != _file) std::remove(_written.c_str());
  return why;
}

void OutputFile::Discard()
{
  if (_done) return;
  _done = true;
  if (!_out.is_open()) return;
  _out.close();
  if (_written != _file) std::remove(_written.c_str());
}

void OutputFile::Commit()
{
  const std::string why = TryCommit();
  if (!why.empty()) throw OutputError(_file + ": cannot be written (" + why + ")");
}

void WriteFileAtomically(const std::string &file, const std::string &text)
{
  OutputFile out(file, std::ios::binary);
  // If the open failed, the write is skipped and Commit throws with the stored reason.
  if (out.IsOpen()) out.Stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  out.Commit();
}

} // namespace fem
