#include "reader_harness.h"

#include <fem/input_error.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>
#include <typeinfo>

// Sanitizer settings of every fuzz target: a single allocation beyond 64 MB
// can only come from a count the reader did not check against its few
// kilobytes of input; a small quarantine keeps seven targets at a time within
// the machine's memory.
extern "C" const char *__asan_default_options()
{
  return "max_allocation_size_mb=64:allocator_may_return_null=0:quarantine_size_mb=16";
}

extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace {

struct Scratch {
  Scratch()
  {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fem-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("reader harness: mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~Scratch()
  {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

void write_input(const std::string &file, const std::uint8_t *data, std::size_t size)
{
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::size_t written = 0;
  while (fd >= 0 && written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (fd < 0 || written != size || close(fd) != 0) {
    std::perror("reader harness: writing the input file");
    std::abort();
  }
}

// The refusal's message with the file name and numbers masked, so that the
// tally groups refusals by their kind.
std::string refusal_kind(const InputError &refusal)
{
  std::string line = refusal.what();
  const std::string &file = refusal.File();
  for (std::size_t p = line.find(file); !file.empty() && p != std::string::npos; p = line.find(file))
    line.replace(p, file.size(), "<file>");
  // The offending token is quoted at the end of the readers' messages.
  const std::size_t token = line.find("found \"");
  if (token != std::string::npos) line = line.substr(0, token) + "found \"...\"";
  std::string masked;
  for (const char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
      if (masked.empty() || masked.back() != '#') masked += '#';
    } else {
      masked += std::isprint(u) ? c : '?';
    }
  }
  // Long names in a message would make every refusal a kind of its own.
  return masked.size() > 160 ? masked.substr(0, 157) + "..." : masked;
}

struct Tally {
  long accepted = 0;
  std::map<std::string, long> refusals;

  ~Tally()
  {
    long refused = 0;
    for (const auto &[kind, count] : refusals) refused += count;
    std::fprintf(stderr, "\nreader outcomes: %ld accepted, %ld refused (InputError)\n", accepted,
                 refused);
    for (const auto &[kind, count] : refusals) std::fprintf(stderr, "  %8ld  %s\n", count, kind.c_str());
  }
};

// Made before the scratch directory, so that it is still there when the
// directory goes.
Tally &tally()
{
  static Tally t;
  return t;
}

[[noreturn]] void report_finding(const std::string &what)
{
  std::fprintf(stderr, "\n==== reader fault: %s\n", what.c_str());
  std::abort();
}

} // namespace

const std::string &scratch_dir()
{
  tally();
  static const Scratch scratch;
  return scratch.path;
}

int read_input(const std::uint8_t *data, std::size_t size, Reader reader,
               const std::string &input_file)
{
  static const std::string default_file = scratch_dir() + "/input";
  // The readers' progress lines would fill the log and cost time.
  static const bool silenced = (std::cout.rdbuf(nullptr), true);
  (void)silenced;
  const std::string &file = input_file.empty() ? default_file : input_file;
  write_input(file, data, size);
  try {
    reader(file);
    ++tally().accepted;
  } catch (const InputError &refusal) {
    ++tally().refusals[refusal_kind(refusal)];
  } catch (const std::exception &other) {
    report_finding(std::string("exception ") + typeid(other).name() + ": " + other.what());
  } catch (...) {
    report_finding("an exception of unknown type");
  }
  return 0;
}
