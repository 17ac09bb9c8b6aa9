#include "reader_harness.h"

#include <sanitizer/common_interface_defs.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

// Sanitizer settings of every fuzz target: a single allocation beyond 64 MB
// can only come from a count the reader did not check against its few
// kilobytes of input; a small quarantine keeps the fork per input cheap.
// Leaks are not looked for: a reader that stops leaves its objects behind by
// design, and a leak check per completed read would triple its cost.
extern "C" const char *__asan_default_options()
{
  return "max_allocation_size_mb=64:allocator_may_return_null=0:quarantine_size_mb=16:"
         "detect_leaks=0:handle_abort=0";
}

extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// The inline 8-bit coverage counters of the whole program (-fsanitize=fuzzer).
extern "C" std::uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" std::uint8_t __stop___sancov_cntrs[] __attribute__((weak));

namespace {

// What the child leaves for the parent; lives in memory shared across the fork.
struct ChildReport {
  volatile int counters_copied;
  volatile int sanitizer_report;
};

std::size_t counter_bytes()
{
  return static_cast<std::size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

struct Shared {
  ChildReport *report = nullptr;
  std::uint8_t *counters = nullptr;
};

Shared shared_memory()
{
  static const Shared shared = [] {
    const std::size_t bytes = sizeof(ChildReport) + counter_bytes();
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      std::perror("reader harness: mmap");
      std::abort();
    }
    Shared s;
    s.report = static_cast<ChildReport *>(memory);
    s.counters = static_cast<std::uint8_t *>(memory) + sizeof(ChildReport);
    return s;
  }();
  return shared;
}

// Child side. The hooks run from a signal handler, the sanitizer's death
// callback or exit(), so they only copy memory and end the process.

void copy_counters_to_parent()
{
  const Shared s = shared_memory();
  std::memcpy(s.counters, __start___sancov_cntrs, counter_bytes());
  s.report->counters_copied = 1;
}

void on_sanitizer_death()
{
  shared_memory().report->sanitizer_report = 1;
  copy_counters_to_parent();
}

// The status of exit() reaches the parent unchanged; libFuzzer's own exit
// handler, which would report the exit as a crash, does not run.
void on_child_exit(int status, void *)
{
  copy_counters_to_parent();
  _exit(status);
}

// abort() re-raises with the default action once the handler returns.
void on_child_abort(int)
{
  copy_counters_to_parent();
  signal(SIGABRT, SIG_DFL);
}

int read_seconds()
{
  const char *text = std::getenv("FEM_FUZZ_READ_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 10;
}

[[noreturn]] void run_child(const char *file_name, Reader reader, int stderr_fd)
{
  // libFuzzer's handlers would turn the child's signals into crash reports of their own.
  for (const int sig : {SIGILL, SIGALRM, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ})
    signal(sig, SIG_DFL);
  signal(SIGABRT, on_child_abort);
  __sanitizer_set_death_callback(on_sanitizer_death);
  on_exit(on_child_exit, nullptr);

  const int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, STDOUT_FILENO);
  dup2(stderr_fd, STDERR_FILENO);
  close(devnull);
  close(stderr_fd);

  alarm(read_seconds());
  reader(file_name);
  copy_counters_to_parent();
  _exit(0);
}

// Parent side.

// The input file, in a directory of its own that is removed at exit.
const std::string &input_file()
{
  static const std::string name = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fem-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) {
      std::perror("reader harness: mkdtemp");
      std::abort();
    }
    return dir + "/input";
  }();
  return name;
}

void write_input(const std::uint8_t *data, std::size_t size)
{
  const int fd = open(input_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

std::string drain(int fd)
{
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A runaway writer must not exhaust the parent; the head says enough.
    if (text.size() < (1u << 16)) text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

int wait_for(pid_t pid)
{
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      std::perror("reader harness: waitpid");
      std::abort();
    }
  return status;
}

void merge_counters()
{
  const Shared s = shared_memory();
  if (!s.report->counters_copied) return;
  for (std::size_t i = 0; i < counter_bytes(); ++i)
    __start___sancov_cntrs[i] = std::max(__start___sancov_cntrs[i], s.counters[i]);
}

// The first line of the child's error output that says why it stopped, with
// file name and numbers masked, so that the tally groups stops by their kind.
std::string stop_reason(const std::string &err, const std::string &marker)
{
  const std::size_t at = err.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t begin = err.rfind('\n', at);
  std::string line = err.substr(begin == std::string::npos ? 0 : begin + 1);
  line = line.substr(0, line.find('\n'));
  const std::string &file = input_file();
  for (std::size_t p = line.find(file); p != std::string::npos; p = line.find(file))
    line.replace(p, file.size(), "<file>");
  // The offending token is quoted at the end of the reader's messages.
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
  // Long names in a message would make every stop a kind of its own.
  return masked.size() > 160 ? masked.substr(0, 157) + "..." : masked;
}

struct Tally {
  // The file name is needed at exit, so it must outlive the tally.
  Tally() { input_file(); }

  long accepted = 0;
  std::map<std::string, long> stops;

  ~Tally()
  {
    long stopped = 0;
    for (const auto &[reason, count] : stops) stopped += count;
    std::fprintf(stderr, "\nreader outcomes: %ld accepted, %ld stopped cleanly\n", accepted,
                 stopped);
    for (const auto &[reason, count] : stops)
      std::fprintf(stderr, "  %8ld  %s\n", count, reason.c_str());
    unlink(input_file().c_str());
    const std::string &file = input_file();
    rmdir(file.substr(0, file.rfind('/')).c_str());
  }
};

Tally &tally()
{
  static Tally t;
  return t;
}

[[noreturn]] void report_finding(const std::string &what, const std::string &err)
{
  std::fprintf(stderr, "\n==== reader fault: %s\n---- error output of the reader:\n%s\n----\n",
               what.c_str(), err.c_str());
  std::abort();
}

// Judges the child's end; returns normally only when it is handled.
void judge(int status, const std::string &err)
{
  const ChildReport &report = *shared_memory().report;
  if (report.sanitizer_report) report_finding("sanitizer report", err);

  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) {
      ++tally().accepted;
      return;
    }
    const std::string reason = stop_reason(err, input_file() + ":");
    if (code == 1 && !reason.empty()) {
      ++tally().stops[reason];
      return;
    }
    report_finding(reason.empty() ? "exit status " + std::to_string(code) + " without a message "
                                                                            "naming the file"
                                  : "exit status " + std::to_string(code) + " (expected 1)",
                   err);
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const std::string reason = stop_reason(err, "precondition failed: ");
    if (sig == SIGABRT && !reason.empty()) {
      ++tally().stops[reason];
      return;
    }
    if (sig == SIGALRM)
      report_finding("the read was still running after " + std::to_string(read_seconds()) + " s",
                     err);
    report_finding(std::string("killed by signal ") + strsignal(sig), err);
  }
  report_finding("unknown wait status " + std::to_string(status), err);
}

} // namespace

int read_in_child(const std::uint8_t *data, std::size_t size, Reader reader)
{
  tally();
  write_input(data, size);
  const Shared s = shared_memory();
  *s.report = ChildReport{};

  int err_pipe[2];
  if (pipe(err_pipe) != 0) {
    std::perror("reader harness: pipe");
    std::abort();
  }
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("reader harness: fork");
    std::abort();
  }
  if (pid == 0) {
    close(err_pipe[0]);
    run_child(input_file().c_str(), reader, err_pipe[1]);
  }
  close(err_pipe[1]);
  const std::string err = drain(err_pipe[0]);
  close(err_pipe[0]);
  const int status = wait_for(pid);
  merge_counters();
  judge(status, err);
  return 0;
}
