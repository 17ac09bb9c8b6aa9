/*
 * Builds VTK XML files as text in memory and writes them to disk. A mesh file is checked,
 * assembled section by section and handed over whole to WriteFileAtomically. A collection keeps
 * its steps in memory beside the byte count of its file. Creating or restoring it rewrites the
 * file, while adding a step normally overwrites only the closing tags with the new entry and the
 * same tags again. The byte count gives the place to write and shows whether the file still has
 * the expected length.
 */
#include "vtk_xml.h"

#include "output_file.h"
#include "precondition.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fem {

namespace {

// The collection file's text before and after its entries.
const char *const pvd_head = "<?xml version=\"1.0\"?>\n"
                             "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                             "  <Collection>\n";
// Append finds its write position by subtracting this text's length from the file size, so the
// file must end with exactly these bytes.
const char *const pvd_tail = "  </Collection>\n"
                             "</VTKFile>\n";

// VTK's cell type number of the linear triangle.
constexpr int vtk_triangle = 5;

// Appends the shortest text that reads back as the same double.
void append_number(std::string &text, double value)
{
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room. to_chars writes no terminating zero, hence the append by range.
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
  // Each input character is handled once, so the ampersand of an entity just added is not escaped
  // again: a<b&c becomes a&lt;b&amp;c.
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
  // Without fields there is no first name to take; the element is then written empty and without
  // the attribute.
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
    // Coordinates are stored as x, y pairs, so node k is at 2k and 2k + 1. VTK points need three
    // components, hence the constant third one.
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
  // An offset is the position just past a cell's last node, so the list runs 3, 6, 9 and starts
  // from e = 1. The long long keeps 3 * e from overflowing int on large meshes.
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
  // The writers below rely on these checks: they index two coordinates per node and three nodes
  // per element, and dereference the field pointers without testing them.
  FEM_PRECONDITION(mesh.Ndims() == 2 && mesh.NverticesElement() == 3 && mesh.NdofsElement() == 3);
  FEM_PRECONDITION(static_cast<int>(mesh.GetCoords().size()) == 2 * mesh.Nnodes());
  FEM_PRECONDITION(static_cast<int>(mesh.GetConnectivity().size()) == 3 * mesh.Nelems());
  for (const int node : mesh.GetConnectivity()) FEM_PRECONDITION(0 <= node && node < mesh.Nnodes());
  for (const VtkField &field : point_fields)
    FEM_PRECONDITION(!field.name.empty() && field.values && static_cast<int>(field.values->size()) == mesh.Nnodes());
  for (const VtkField &field : cell_fields)
    FEM_PRECONDITION(!field.name.empty() && field.values && static_cast<int>(field.values->size()) == mesh.Nelems());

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

  // The text is complete before the file is touched.
  WriteFileAtomically(file, text);
}

// ---------------------------------------------------------------- collection

PvdCollection::PvdCollection(std::string file) : _file(std::move(file))
{
  FEM_PRECONDITION(!_file.empty());
  // Made absolute first, since a bare file name has no parent path. With working directory /work,
  // out/run.pvd gives /work/out.
  _directory = std::filesystem::absolute(_file).lexically_normal().parent_path().string();
  Write();
}

void PvdCollection::Add(double time, const std::string &vtu_file)
{
  FEM_PRECONDITION(!vtu_file.empty());
  // Purely a path computation, so the .vtu file need not exist yet. With _directory /work/out, the
  // path out/vtu/s1.vtu is stored as vtu/s1.vtu.
  const std::filesystem::path vtu = std::filesystem::absolute(vtu_file).lexically_normal();
  _times.push_back(time);
  _vtu_files.push_back(vtu.lexically_relative(_directory).generic_string());
  // The step must be stored before this call: DataSetLine reads it from the vectors, and Append
  // may fall back to Write, which writes all stored steps.
  Append(DataSetLine(_times.size() - 1));
}

void PvdCollection::Restore(std::vector<double> times, std::vector<std::string> vtu_files)
{
  FEM_PRECONDITION(times.size() == vtu_files.size());
  // The paths are taken over unchanged, being relative to the collection's directory already; Add
  // would resolve them against the working directory.
  _times = std::move(times);
  _vtu_files = std::move(vtu_files);
  Write();
}

std::string PvdCollection::DataSetLine(std::size_t step) const
{
  return "    <DataSet timestep=\"" + number_text(_times[step]) + "\" group=\"\" part=\"0\" file=\"" +
         xml_escaped(_vtu_files[step]) + "\"/>\n";
}

void PvdCollection::Write()
{
  std::string text = pvd_head;
  for (std::size_t step = 0; step < _times.size(); ++step) text += DataSetLine(step);
  text += pvd_tail;
  WriteFileAtomically(_file, text);
  // Set only once the write has succeeded, so that Append compares against what is really on disk.
  _size = text.size();
}

void PvdCollection::Append(const std::string &line)
{
  // The error number comes in as an argument because later calls, such as close, may change errno.
  // The lambda always throws, so nothing after a call to it runs.
  const auto failed = [&](int error) {
    throw OutputError(_file + ": cannot be written (" + std::strerror(error) + ")");
  };
  // Opened without O_TRUNC, which would discard the entries already written.
  const int fd = ::open(_file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) failed(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || static_cast<std::uintmax_t>(status.st_size) != _size) {
    // Not the file written last (changed by someone else): written anew.
    ::close(fd);
    // The rewrite includes the new step, which Add has already stored, so the line is not appended
    // as well.
    Write();
    return;
  }
  // The new entry and the closing tags in one write over the old closing
  // tags: the file is a complete collection before and after it.
  const std::string text = line + pvd_tail;
  // The closing tags take 27 bytes. With _size 1000 and a line of 80 bytes, writing starts at 973
  // and ends at 1080, which is _size plus the line.
  const off_t at = static_cast<off_t>(_size - std::strlen(pvd_tail));
  std::size_t written = 0;
  // pwrite may accept fewer bytes than asked; the loop then continues after those already written.
  while (written < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written, at + written);
    if (n <= 0) {
      // Saved before the restoring calls can overwrite errno. A return of 0 sets no errno, so it
      // is reported as a full disk.
      const int error = n < 0 ? errno : ENOSPC;
      // Back to the collection without the entry, as far as the disk lets
      // it: the failure is reported either way.
      const bool restored = ::pwrite(fd, pvd_tail, std::strlen(pvd_tail), at) >= 0 &&
                            ::ftruncate(fd, static_cast<off_t>(_size)) == 0;
      static_cast<void>(restored);
      ::close(fd);
      failed(error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only on close, so its result counts as part of
  // the write.
  if (::close(fd) != 0) failed(errno);
  // The tags were replaced by an equal copy, so the file grew by the line alone.
  _size += line.size();
}

} // namespace fem
