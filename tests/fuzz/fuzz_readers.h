#pragma once
// The readers of outside input as the fuzz targets call them, and the
// regression test with them: each reads the named file the way the program
// does and uses what it read as the program would. Input that the reader
// refuses ends in InputError; every other end is a fault (a crash, a
// sanitizer report, a precondition, any other exception).
#include <string>

namespace fuzz_readers {

// The mesh text file, read by the one-file Mesh constructor, and the set-up
// the program runs on every mesh it has read (angle check, interface nodes,
// matrix pattern).
void mesh(const std::string &file);

// The element-subdomain file, read by the two-file Mesh constructor next to
// the fixed valid mesh base_mesh, and what the built-in run does with the
// subdomains: the check against its materials, the per-material assembly and
// the coffee statistics.
void subdomains(const std::string &file, const std::string &base_mesh);

// The initial temperature file "uv_1.txt" of the built-in run (never refused).
void initial_field(const std::string &file);

// The binary matrix file, read into a CRS_Matrix and applied once.
void bin_matrix(const std::string &file);

// The binary vector file, read with read_binVector.
void bin_vector(const std::string &file);

// The coupling configuration as the standalone coupling reads it, and the
// coupling calls the built-in run makes with what it declares (interface
// vertices, exchange buffers, time windows). A configuration the coupling
// refuses (CouplingError) is reported as the InputError of the file, as
// solid-heat reports it as its failure ("coupling failed: ...").
void coupling_config(const std::string &file);

// A case file, read and checked by ReadCaseFile inside the tree that
// LayOutCaseTree made, and its expressions evaluated where a run evaluates them.
void case_file(const std::string &file);

// Makes the files that the case files of the corpus name relative to
// dir/solid/ (meshes, subdomains, initial field, coupling configuration), so
// that a case file at dir/solid/case.json is checked past them; returns that
// case file's path. ReadCaseFile only opens them, so they are empty.
std::string LayOutCaseTree(const std::string &dir);

} // namespace fuzz_readers
