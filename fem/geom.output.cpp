// Result files of a mesh and its nodal values (Matlab/Octave text, VTK legacy,
// plain text tables), the viewers run on them, and the debug prints.
#include "geom.h"

#include "console.h"
#include "geom.internal.h"
#include "output_file.h"
#include "precondition.h"
#include "utils.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fem {

using geom_internal::report_unopened;

namespace {

// "geom.output.cpp:123", the place a dimension message points to.
std::string source_location(const std::string &file, int line)
{
  // Keeps the text behind the last slash: in "fem/geom.output.cpp" the slash is at 3, so the copy
  // starts at 4. Without a slash, find_last_of returns npos, and npos + 1 wraps to 0, which keeps
  // the whole name.
  return file.substr(file.find_last_of('/') + 1) + ":" + std::to_string(line);
}

// Runs a viewer through the shell and waits for it; true when it ended with status 0.
bool run_viewer(const char *command)
{
  // The viewer writes to the same standard output from its own process, so text still held in the
  // buffer of cout has to go out first or it would appear after the viewer's messages.
  std::cout.flush();
  return std::system(command) == 0;
}

} // namespace

// Chooses the viewer by space dimension alone; v needs one value per node, which the writer called
// further down checks.
void Mesh::Visualize(const std::vector<double> &v) const
{
  if (Ndims() == 2) {
    Visualize_matlab(v);
    return;
  }
  if (Ndims() == 3) {
    console() << "## 3D Visualization." << std::endl;
    // The two macros are expanded here and passed as arguments; used inside source_location they
    // would name the helper's own line instead.
    console() << "## Try it with Paraview  [" << source_location(__FILE__, __LINE__) << "]"
              << std::endl;
    Visualize_paraview(v);
    return;
  }
  std::cout << "## 3D Visualization : Wrong dimension." << std::endl;
  // The condition is false whenever this point is reached, so the precondition fails after the
  // message has been printed.
  FEM_PRECONDITION(Ndims() == 2 || Ndims() == 3);
}

// The file is written and committed before the viewer starts. A viewer that fails or is not found
// only leads to the hint below, and uv.txt stays in the working directory for use by hand.
void Mesh::Visualize_matlab(const std::vector<double> &v) const
{
  Write_ascii_matlab("uv.txt", v);
  if (!run_viewer("octave visualize_results.m"))
    std::cout << std::endl << "Check path to Matlab/octave on your system" << std::endl;
  console() << std::endl;
}

void Mesh::Visualize_paraview(const std::vector<double> &v) const
{
  Write_ascii_paraview("uv.vtk", v);
  // The command gets no file argument, so uv.vtk has to be opened by hand in the viewer. The call
  // returns only when the viewer is closed.
  if (!run_viewer("paraview"))
    std::cout << std::endl << "Check path to paraview on your system" << std::endl;
  console() << std::endl;
}

// Writes one header line with the four counts, then a line per node with its coordinates, a line
// per element with its vertices, and a line per nodal value. The blocks have no titles, so a
// reader finds their borders from the header counts, and the order must stay as it is.
void Mesh::Write_ascii_matlab(const std::string &name, const std::vector<double> &v) const
{
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  OutputFile file_out(name);
  std::ofstream &out = file_out.Stream();
  // Stands before the precondition so that the file name can be reported before the check fails.
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());

  out << Nnodes() << " " << Ndims() << " " << Nelems() << " " << NverticesElement() << "\n";
  // Guards the index k * Ndims() + d below, whose largest value is Nnodes() * Ndims() - 1.
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  for (int k = 0; k < Nnodes(); ++k) {
    for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
    out << "\n";
  }
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  for (int e = 0; e < Nelems(); ++e) {
    // Matlab and Octave count from one, the mesh from zero: a triangle stored as 0 4 7 is written
    // as 1 5 8. The VTK and plain text writers keep the zero-based numbers.
    for (int j = 0; j < NverticesElement(); ++j) out << _ia[e * NverticesElement() + j] + 1 << " ";
    out << "\n";
  }
  for (int k = 0; k < Nnodes(); ++k) out << v[k] << "\n";
  file_out.Commit();
}

// Takes the format from the dimension: a 2D mesh becomes a polygon surface, a 3D mesh an
// unstructured grid of tetrahedra.
void Mesh::Write_ascii_paraview(const std::string &name, const std::vector<double> &v) const
{
  if (Ndims() == 2) {
    Write_ascii_paraview_2D(name, v);
    return;
  }
  if (Ndims() == 3) {
    Write_ascii_paraview_3D(name, v);
    return;
  }
  std::cout << "## 3D Visualization : Wrong dimension [" << source_location(__FILE__, __LINE__)
            << "]" << std::endl;
  FEM_PRECONDITION(Ndims() == 2 || Ndims() == 3);
}

// Writes a surface over the plane: VTK points need three coordinates, so the nodal value fills the
// place of z. A node at (0.5, 1) with value 20 becomes the point 0.5 1 20, and no separate scalar
// block follows.
void Mesh::Write_ascii_paraview_2D(const std::string &name, const std::vector<double> &v) const
{
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  OutputFile file_out(name);
  std::ofstream &out = file_out.Stream();
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());

  out << "# vtk DataFile Version 2.0\n"
      << "HEAT EQUATION\n"
      << "ASCII\n"
      << "DATASET POLYDATA\n"
      << "POINTS " << v.size() << " float\n";
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  for (int k = 0; k < Nnodes(); ++k) {
    for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
    out << v[k] << "\n";
  }
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  // The second number is the count of all integers in the block. Each triangle line holds the
  // leading 3 and three nodes, so two triangles give 8. This and the literal 3 below fit elements
  // with three vertices.
  out << "POLYGONS " << Nelems() << " " << 4 * Nelems() << "\n";
  for (int e = 0; e < Nelems(); ++e) {
    // Line feeds only between the polygon lines: the file ends without one.
    if (e > 0) out << "\n";
    out << "3";
    for (int j = 0; j < NverticesElement(); ++j) out << " " << _ia[e * NverticesElement() + j];
  }
  file_out.Commit();
}

// Unlike the 2D writer, keeps the three true coordinates as the point and puts the nodal values
// into a scalar field of their own at the end.
void Mesh::Write_ascii_paraview_3D(const std::string &name, const std::vector<double> &v) const
{
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  OutputFile file_out(name);
  std::ofstream &out = file_out.Stream();
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());

  out << "# vtk DataFile Version 3.0\n"
      << "HEAT EQUATION\n"
      << "ASCII\n"
      << "DATASET UNSTRUCTURED_GRID\n"
      << "POINTS " << v.size() << " float\n";
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  for (int k = 0; k < Nnodes(); ++k) {
    for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
    out << "\n";
  }
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  // Five integers per cell, the leading 4 and four nodes, so two tetrahedra give 10. The totals
  // hold for elements with four vertices.
  out << "CELLS " << Nelems() << " " << 5 * Nelems() << "\n";
  for (int e = 0; e < Nelems(); ++e) {
    out << "4";
    for (int j = 0; j < NverticesElement(); ++j) out << " " << _ia[e * NverticesElement() + j];
    out << "\n";
  }
  out << "CELL_TYPES " << Nelems() << "\n";
  // Code 10 is the VTK cell type of a linear tetrahedron; the format wants one entry per cell, in
  // the order of the CELLS block.
  for (int e = 0; e < Nelems(); ++e) out << "10\n";
  // The cell section carries no array; the scalars come after POINT_DATA and therefore belong to
  // the nodes, one value each in node order.
  out << "CELL_DATA " << Nelems() << "\n"
      << "POINT_DATA " << v.size() << "\n"
      << "SCALARS temp float\n"
      << "LOOKUP_TABLE default\n";
  for (int k = 0; k < Nnodes(); ++k) out << v[k] << "\n";
  file_out.Commit();
}

// Writes two files, each starting with its number of rows, with zero-based node numbers. The
// coordinates are committed before the elements file is opened, so a failure in the second part
// comes when the first file is already finished.
void Mesh::Export_meshtxt(const std::string &basename) const
{
  {
    // The inner block ends the life of the first OutputFile before the second one is made, and
    // lets both use the same local names.
    const std::string name = basename + "_coords.txt";
    OutputFile file_out(name);
    std::ofstream &out = file_out.Stream();
    report_unopened(out, name);
    FEM_PRECONDITION(out.is_open());
    out << Nnodes() << "\n";
    FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
    for (int k = 0; k < Nnodes(); ++k) {
      for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
      out << "\n";
    }
    file_out.Commit();
  }
  const std::string name = basename + "_elements.txt";
  OutputFile file_out(name);
  std::ofstream &out = file_out.Stream();
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());
  out << Nelems() << "\n";
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  for (int e = 0; e < Nelems(); ++e) {
    for (int j = 0; j < NverticesElement(); ++j) out << _ia[e * NverticesElement() + j] << " ";
    out << "\n";
  }
  file_out.Commit();
}

// Prints to std::cout directly, not through console(). Element rows are cut by NdofsElement(),
// whereas the file writers above cut the same array by NverticesElement(), hence the separate size
// check here.
void Mesh::Debug() const
{
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NdofsElement());
  std::cout << "\n ############### Debug  M E S H  ###################\n";
  std::cout << "\n ...............    Coordinates       ...................\n";
  for (int i = 0; i < Nnodes(); ++i) {
    std::cout << i << " : ";
    for (int d = 0; d < Ndims(); ++d) std::cout << _xc[i * Ndims() + d] << "  ";
    std::cout << "\n";
  }
  std::cout << "\n ...............    Elements        ...................\n";
  for (int i = 0; i < Nelems(); ++i) {
    std::cout << i << " : ";
    for (int j = 0; j < NdofsElement(); ++j) std::cout << _ia[i * NdofsElement() + j] << "  ";
    std::cout << "\n";
  }
  std::cout << "\n ...............    Boundary (vertices)    .................\n";
  std::cout << " _bedges : " << _bedges << std::endl;
}

// Shows the edge-based arrays next to the coordinates; _edges and _ea have to be derived
// beforehand, since their sizes are checked against the edge and element counts.
void Mesh::DebugEdgeBased() const
{
  // The coordinate loop reads entries 0 and 1 of each node, which needs two dimensions; a mesh
  // without nodes skips the loop and may have any dimension. For a 3D mesh the third coordinate is
  // not printed.
  FEM_PRECONDITION(Nnodes() == 0 || Ndims() >= 2);
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  std::cout << "\n ############### Debug  M E S H  (edge based) ###################\n";
  std::cout << "\n ...............    Coordinates       ...................\n";
  for (int i = 0; i < Nnodes(); ++i)
    std::cout << i << " : " << _xc[i * Ndims()] << "  " << _xc[i * Ndims() + 1] << "\n";

  // Edge i has its two end nodes at 2 * i and 2 * i + 1, so 5 edges need 10 entries.
  FEM_PRECONDITION(static_cast<int>(_edges.size()) == 2 * _nedge);
  std::cout << "\n ...............    edges        ...................\n";
  std::cout << "_edges.size(): " << _edges.size() << "\n";
  std::cout << "_nedge: " << _nedge << "\n";
  for (int i = 0; i < _nedge; ++i)
    std::cout << i << " : " << _edges[2 * i] << "  " << _edges[2 * i + 1] << "  \n";

  // The rows of _ea hold edge numbers, _nedge_e per element, which point into the edge list
  // printed above.
  FEM_PRECONDITION(static_cast<int>(_ea.size()) == _nedge_e * _nelem);
  std::cout << "\n ...............    Elements (edges)    .................\n";
  for (int i = 0; i < _nelem; ++i) {
    std::cout << i << " : ";
    for (int j = 0; j < _nedge_e; ++j) std::cout << _ea[i * _nedge_e + j] << "  ";
    std::cout << "\n";
  }
  std::cout << "\n ...............    Boundary (edges)    .................\n";
  std::cout << "_ebedges.size(): " << _ebedges.size() << "\n";
  std::cout << " _ebedges : " << _ebedges << std::endl;
}

} // namespace fem
