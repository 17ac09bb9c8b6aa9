#pragma once
// XML VTK output of 2-D triangle meshes for ParaView: one UnstructuredGrid
// file (.vtu) per output time, and the collection file (.pvd) that lets
// ParaView open them as one time series.
//
// Numbers are written as the shortest text that reads back as the same
// double. Every .vtu file is written under a temporary name and then
// renamed, so a viewer reading while a run writes sees either the old file
// or the new. The collection is made that way and then grows in place, one
// write per step, so that its cost stays linear in the number of steps.
#include "geom.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fem {

// A named field with one value per point (node) or per cell (element).
struct VtkField {
  std::string name;
  const std::vector<double> *values;
};

// Writes an ASCII UnstructuredGrid .vtu file of the mesh's triangles with the
// point fields and cell fields given (the first of each kind is the active
// scalar); throws std::runtime_error naming the file if it cannot be written.
void WriteVtu(const std::string &file, const Mesh &mesh, const std::vector<VtkField> &point_fields,
              const std::vector<VtkField> &cell_fields);

// A ParaView collection (.pvd) of time steps; the file on disk is always a
// valid collection of the steps written so far. Add writes the new entry and
// the closing tags in one write over the old closing tags (a file changed
// meanwhile by someone else is written anew), so that a run of n steps costs
// O(n) and not O(n^2).
class PvdCollection
{
public:
  // The .pvd path; the .vtu files it names are relative to its directory.
  // Writes the empty collection at once, so that a collection left by an
  // earlier run is not shown with this run's steps; throws as Add does.
  explicit PvdCollection(std::string file);

  // Appends a step: vtu_file as written (a path, absolute or relative to the
  // working directory), stored relative to the pvd's directory; throws
  // std::runtime_error naming the pvd if it cannot be written.
  void Add(double time, const std::string &vtu_file);

  // The .pvd path as given.
  const std::string &File() const { return _file; }
  // Per step: its time and its .vtu relative to the pvd's directory.
  const std::vector<double> &Times() const { return _times; }
  const std::vector<std::string> &VtuFiles() const { return _vtu_files; }
  // Replaces the collection, on disk too, by the steps given as Times() and
  // VtuFiles() gave them: a run continued from a saved state; throws as Add does.
  void Restore(std::vector<double> times, std::vector<std::string> vtu_files);

private:
  // The <DataSet> line of a step.
  std::string DataSetLine(std::size_t step) const;
  // Replaces the file on disk by the collection of all steps added.
  void Write();
  // Adds the line of the last step to the file on disk.
  void Append(const std::string &line);

  std::string _file;                   // the .pvd path as given
  std::uintmax_t _size = 0;            // bytes of the file as last written
  std::string _directory;              // its directory, absolute and normalised
  std::vector<double> _times;          // per step: its time
  std::vector<std::string> _vtu_files; // per step: its .vtu relative to _directory
};

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::VtkField;
using fem::WriteVtu;
using fem::PvdCollection;
#endif
