#pragma once
// Index sorting, permutations and renumbering of index lists.
//
// Renumbering vectors "new -> old" hold at position i the old number of the
// entry that becomes number i. Instantiated for the element types listed.
#include <ostream>
#include <vector>

namespace fem {

// Indices 0..n-1 ordered by ascending v (int, double); ties in no fixed order.
template <class T> std::vector<int> sort_indexes(const std::vector<T> &v);

// Indices 0..n-1 ordered by descending v (int, double); ties in no fixed order.
template <class T> std::vector<int> sort_indexes_desc(const std::vector<T> &v);

// Inverse q of the permutation p of 0..n-1, q[p[i]] = i.
template <class T> std::vector<int> inverse_indexes(const std::vector<T> &p);

// Rewrites the old numbers in x into new numbers, old2new read as new -> old.
template <class T> void reNumberEntries(const std::vector<T> &old2new, std::vector<T> &x);

// Moves coordinate pairs: new pair i of x is old pair old2new[i].
template <class T> void permute_2(const std::vector<int> &old2new, std::vector<T> &x);

// Orders each consecutive pair (x[2k], x[2k+1]) ascending; an odd last entry stays.
template <class T> void sortAscending_2(std::vector<T> &x);

// Writes every entry followed by two blanks, without a line end.
template <class T> std::ostream &operator<<(std::ostream &s, const std::vector<T> &v);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::sort_indexes;
using fem::sort_indexes_desc;
using fem::inverse_indexes;
using fem::reNumberEntries;
using fem::permute_2;
using fem::sortAscending_2;
using fem::operator<<;
#endif
