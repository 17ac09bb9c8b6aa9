#pragma once
// XML VTK output of 2-D triangle meshes for ParaView: one UnstructuredGrid
// file (.vtu) per output time, and the collection file (.pvd) that lets
// ParaView open them as one time series.
//
// Numbers are written as the shortest text that reads back as the same
// double. Every file is written under a temporary name and then renamed, so
// a viewer reading while a run writes sees either the old file or the new.
#include "geom.h"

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

// A ParaView collection (.pvd) of time steps, rewritten completely after
// every Add so that the file on disk is always a valid collection of the
// steps written so far.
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

private:
  // Replaces the file on disk by the collection of all steps added.
  void Write() const;

  std::string _file;                   // the .pvd path as given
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
