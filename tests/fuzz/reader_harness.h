#pragma once
// Runs a reader of outside input in the fuzzing process on one fuzz input and
// tells handled input from a fault.
//
//   handled   the reader returns (accepted) or throws InputError (refused);
//   finding   anything else: a sanitizer report (a single allocation above
//             64 MB is one, and so is a leak), a crash or an abort (a violated
//             precondition among them), another exception, or a read still
//             running after libFuzzer's -timeout.
// Sanitizer reports, crashes and timeouts are libFuzzer's own findings; an
// exception other than InputError is printed and aborts, so that libFuzzer
// stores the input as a crash file. At exit the tally of the outcomes is
// printed ("reader outcomes: ..."), the refusals grouped by their message.
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the named file the way the program does.
using Reader = void (*)(const std::string &file_name);

// A directory of the fuzzing process, removed with its contents at exit.
const std::string &scratch_dir();

// Writes the bytes to input_file (by default a file in scratch_dir()) and
// runs reader on it; returns 0 when the input is handled, aborts on a finding.
int read_input(const std::uint8_t *data, std::size_t size, Reader reader,
               const std::string &input_file = "");
