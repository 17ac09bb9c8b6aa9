/*
 * Sorts, inverts and applies index permutations. Sorting orders a list of indices by comparing the
 * values they point to, so the input stays untouched. Inversion is a sort of the permutation
 * itself, and renumbering looks entries up in that inverse. The templates are instantiated at the
 * end for the element types in use.
 */
#include "utils.h"

#include "precondition.h"

#include <algorithm>
#include <numeric>

namespace fem {

template <class T> std::vector<int> sort_indexes(const std::vector<T> &v)
{
  std::vector<int> idx(v.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(), [&v](int a, int b) { return v[a] < v[b]; });
  return idx;
}

template <class T> std::vector<int> sort_indexes_desc(const std::vector<T> &v)
{
  std::vector<int> idx(v.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(), [&v](int a, int b) { return v[a] > v[b]; });
  return idx;
}

template <class T> std::vector<int> inverse_indexes(const std::vector<T> &p)
{
  // Sorting a permutation puts at position j the index i with p[i] = j, which is the inverse: {2,
  // 0, 1} gives {1, 2, 0}.
  return sort_indexes(p);
}

template <class T> void reNumberEntries(const std::vector<T> &old2new, std::vector<T> &x)
{
  // max_element of an empty range returns its end, which must not be dereferenced.
  if (x.empty()) return;
  FEM_PRECONDITION(*std::max_element(x.begin(), x.end()) < static_cast<T>(old2new.size()));
  const std::vector<int> new_number = inverse_indexes(old2new);
  const std::vector<T> old_x(x);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = new_number[old_x[k]];
}

template <class T> void permute_2(const std::vector<int> &old2new, std::vector<T> &x)
{
  FEM_PRECONDITION(x.size() == 2 * old2new.size());
  // The copy keeps old pairs readable while x is overwritten: with old2new {2, 0, 1}, pair 0 is
  // replaced before new pair 1 reads it.
  const std::vector<T> old_x(x);
  for (std::size_t i = 0; i < old2new.size(); ++i) {
    x[2 * i] = old_x[2 * old2new[i]];
    x[2 * i + 1] = old_x[2 * old2new[i] + 1];
  }
}

template <class T> void sortAscending_2(std::vector<T> &x)
{
  // Comparing k + 1 with the size avoids size() - 1, which would wrap around on an empty vector.
  for (std::size_t k = 0; k + 1 < x.size(); k += 2)
    if (x[k + 1] < x[k]) std::swap(x[k], x[k + 1]);
}

template <class T> std::ostream &operator<<(std::ostream &s, const std::vector<T> &v)
{
  for (const T &entry : v) s << entry << "  ";
  return s;
}

template std::vector<int> sort_indexes(const std::vector<int> &);
template std::vector<int> sort_indexes(const std::vector<double> &);
template std::vector<int> sort_indexes_desc(const std::vector<int> &);
template std::vector<int> sort_indexes_desc(const std::vector<double> &);
template std::vector<int> inverse_indexes(const std::vector<int> &);
template void reNumberEntries(const std::vector<int> &, std::vector<int> &);
template void permute_2(const std::vector<int> &, std::vector<double> &);
template void permute_2(const std::vector<int> &, std::vector<int> &);
template void sortAscending_2(std::vector<int> &);
template std::ostream &operator<<(std::ostream &, const std::vector<int> &);
template std::ostream &operator<<(std::ostream &, const std::vector<double> &);

} // namespace fem
