/*
 * Reads a whole input file into a string and turns each failure it detects into an InputError that
 * names the file and the kind of input. The path is checked before it is opened, and the size is
 * compared with the caller's limit before memory is taken for it.
 */
#include "input_file.h"

#include "input_error.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fem {

void RequireRegularFile(const std::string &file, const std::string &kind)
{
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error || !std::filesystem::exists(status))
    throw InputError(file, "", "cannot open the " + kind);
  if (std::filesystem::is_directory(status)) throw InputError(file, "", "cannot read the " + kind);
  if (!std::filesystem::is_regular_file(status))
    throw InputError(file, "", "cannot read the " + kind +
                                   ": not a regular file (a device, a pipe or a socket)");
}

std::string ReadInputFile(const std::string &file, const std::string &kind, std::uintmax_t max_bytes)
{
  // Must come before the stream is opened: opening a pipe that has no writer would block.
  RequireRegularFile(file, kind);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) throw InputError(file, "", "cannot read the " + kind);
  if (size > max_bytes)
    throw InputError(file, "", "the " + kind + " has " + std::to_string(size) + " bytes; more than " +
                                   std::to_string(max_bytes) + " cannot be meant");
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) throw InputError(file, "", "cannot open the " + kind);
  // What the file held when it was looked at: a file that grows meanwhile
  // cannot make the reader take more.
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  if (in.bad()) throw InputError(file, "", "cannot read the " + kind);
  // A file that shrank after its size was taken ends the read early without setting bad(); the
  // text is cut to the bytes that arrived, so no zero padding is left at its end.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

} // namespace fem
