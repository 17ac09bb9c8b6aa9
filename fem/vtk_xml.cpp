#include "vtk_xml.h"

#include "output_file.h"
#include "precondition.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace fem {

// Preconditions compare container sizes with the int counts of the mesh and
// are printed as written; the counts are never negative, so the mixed
// comparisons are exact.
#pragma GCC diagnostic ignored "-Wsign-compare"

namespace {

// VTK's cell type number of the linear triangle.
constexpr int vtk_triangle = 5;

// Appends the shortest text that reads back as the same double.
void append_number(std::string &text, double value)
{
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

std::string number_text(double value)
{
  std::string text;
  append_number(text, value);
  return text;
}

// The text with the characters XML reserves in attribute values replaced by entities.
std::string xml_escaped(const std::string &text)
{
  std::string escaped;
  for (const char c : text) {
    switch (c) {
    case '&': escaped += "&amp;"; break;
    case '<': escaped += "&lt;"; break;
    case '>': escaped += "&gt;"; break;
    case '"': escaped += "&quot;"; break;
    case '\'': escaped += "&apos;"; break;
    default: escaped += c;
    }
  }
  return escaped;
}

// <PointData> or <CellData> with one Float64 array per field.
void append_field_data(std::string &text, const char *tag, const std::vector<VtkField> &fields)
{
  text += "      <";
  text += tag;
  if (!fields.empty()) text += " Scalars=\"" + xml_escaped(fields.front().name) + "\"";
  text += ">\n";
  for (const VtkField &field : fields) {
    text += "        <DataArray type=\"Float64\" Name=\"" + xml_escaped(field.name) +
            "\" format=\"ascii\">\n";
    for (const double value : *field.values) {
      append_number(text, value);
      text += '\n';
    }
    text += "        </DataArray>\n";
  }
  text += "      </";
  text += tag;
  text += ">\n";
}

// <Points>: the nodes in the plane z = 0.
void append_points(std::string &text, const Mesh &mesh)
{
  const std::vector<double> &xc = mesh.GetCoords();
  text += "      <Points>\n"
          "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  for (int k = 0; k < mesh.Nnodes(); ++k) {
    append_number(text, xc[2 * k]);
    text += ' ';
    append_number(text, xc[2 * k + 1]);
    text += " 0\n";
  }
  text += "        </DataArray>\n"
          "      </Points>\n";
}

// <Cells>: connectivity, end offsets and types of the triangles.
void append_cells(std::string &text, const Mesh &mesh)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  text += "      <Cells>\n"
          "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
  for (int e = 0; e < mesh.Nelems(); ++e)
    text += std::to_string(ia[3 * e]) + ' ' + std::to_string(ia[3 * e + 1]) + ' ' +
            std::to_string(ia[3 * e + 2]) + '\n';
  text += "        </DataArray>\n"
          "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n";
  for (long long e = 1; e <= mesh.Nelems(); ++e) text += std::to_string(3 * e) + '\n';
  text += "        </DataArray>\n"
          "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n";
  const std::string type_line = std::to_string(vtk_triangle) + '\n';
  for (int e = 0; e < mesh.Nelems(); ++e) text += type_line;
  text += "        </DataArray>\n"
          "      </Cells>\n";
}

} // namespace

void WriteVtu(const std::string &file, const Mesh &mesh, const std::vector<VtkField> &point_fields,
              const std::vector<VtkField> &cell_fields)
{
  FEM_PRECONDITION(mesh.Ndims() == 2 && mesh.NverticesElement() == 3 && mesh.NdofsElement() == 3);
  FEM_PRECONDITION(mesh.GetCoords().size() == 2 * mesh.Nnodes());
  FEM_PRECONDITION(mesh.GetConnectivity().size() == 3 * mesh.Nelems());
  for (const int node : mesh.GetConnectivity()) FEM_PRECONDITION(0 <= node && node < mesh.Nnodes());
  for (const VtkField &field : point_fields)
    FEM_PRECONDITION(!field.name.empty() && field.values && field.values->size() == mesh.Nnodes());
  for (const VtkField &field : cell_fields)
    FEM_PRECONDITION(!field.name.empty() && field.values && field.values->size() == mesh.Nelems());

  std::string text = "<?xml version=\"1.0\"?>\n"
                     "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                     "  <UnstructuredGrid>\n"
                     "    <Piece NumberOfPoints=\"" + std::to_string(mesh.Nnodes()) +
                     "\" NumberOfCells=\"" + std::to_string(mesh.Nelems()) + "\">\n";
  append_field_data(text, "PointData", point_fields);
  append_field_data(text, "CellData", cell_fields);
  append_points(text, mesh);
  append_cells(text, mesh);
  text += "    </Piece>\n"
          "  </UnstructuredGrid>\n"
          "</VTKFile>\n";

  WriteFileAtomically(file, text);
}

// ---------------------------------------------------------------- collection

PvdCollection::PvdCollection(std::string file) : _file(std::move(file))
{
  FEM_PRECONDITION(!_file.empty());
  _directory = std::filesystem::absolute(_file).lexically_normal().parent_path().string();
  Write();
}

void PvdCollection::Add(double time, const std::string &vtu_file)
{
  FEM_PRECONDITION(!vtu_file.empty());
  const std::filesystem::path vtu = std::filesystem::absolute(vtu_file).lexically_normal();
  _times.push_back(time);
  _vtu_files.push_back(vtu.lexically_relative(_directory).generic_string());
  Write();
}

void PvdCollection::Write() const
{
  std::string text = "<?xml version=\"1.0\"?>\n"
                     "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                     "  <Collection>\n";
  for (std::size_t step = 0; step < _times.size(); ++step)
    text += "    <DataSet timestep=\"" + number_text(_times[step]) + "\" group=\"\" part=\"0\" file=\"" +
            xml_escaped(_vtu_files[step]) + "\"/>\n";
  text += "  </Collection>\n"
          "</VTKFile>\n";
  WriteFileAtomically(_file, text);
}

} // namespace fem
