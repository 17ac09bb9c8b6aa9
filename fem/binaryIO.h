#pragma once
// Headerless native binary files of a sparse matrix (row counts, column
// indices, values) and of a vector of doubles.
//
// Matrix file: int32 r, c, e, then r int32 row counts, c int32 columns and
// e doubles. Vector file: int32 n, then n doubles.
#include <string>
#include <vector>

namespace fem {

// Writes the three matrix arrays; each must hold fewer than 2^31 entries. Throws
// std::runtime_error naming the file when it cannot be opened or written completely.
void write_binMatrix(const std::string &file, const std::vector<int> &cnt,
                     const std::vector<int> &col, const std::vector<double> &ele);

// Replaces the three arrays by those of the file; throws InputError when the file
// cannot be opened or is malformed, and then leaves them as they were.
void read_binMatrix(const std::string &file, std::vector<int> &cnt, std::vector<int> &col,
                    std::vector<double> &ele);

// Writes the vector; it must hold fewer than 2^31 entries. Throws as write_binMatrix does.
void write_binVector(const std::string &file, const std::vector<double> &v);

// Replaces v by the vector of the file; throws as read_binMatrix does.
void read_binVector(const std::string &file, std::vector<double> &v);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::read_binMatrix;
using fem::read_binVector;
using fem::write_binMatrix;
using fem::write_binVector;
#endif
