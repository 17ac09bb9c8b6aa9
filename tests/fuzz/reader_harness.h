#pragma once
// Runs a reader of outside input on one fuzz input and tells a clean stop
// from a fault.
//
// The readers stop on a malformed file by printing a message and ending the
// process: "<file>: <what>" and exit status 1, or "precondition failed: ..."
// and an abort. In-process fuzzing would take either for a crash, so every
// input is read in a forked child and judged by how the child ended:
//   handled   the child returned, or exited with status 1 after printing the
//             input file's name, or aborted after "precondition failed: ";
//   finding   anything else: a sanitizer report (flagged by the child's death
//             callback; a single allocation above 64 MB is one), another
//             signal or exit status, a stop without its message, or a read
//             still running after FEM_FUZZ_READ_SECONDS (default 10) seconds.
// A finding is printed with the child's error output and the parent aborts,
// so libFuzzer stores the input as a crash file. The child hands its coverage
// counters back through shared memory, so the fuzzer still learns from the
// paths that end in a stop.
#include <cstddef>
#include <cstdint>

// Reads the named file the way the program does.
using Reader = void (*)(const char *file_name);

// Writes the bytes to the input file and reads it with reader in a child;
// returns 0 when the child's end is handled, aborts on a finding.
int read_in_child(const std::uint8_t *data, std::size_t size, Reader reader);
