/*
 * Writes a triangulation, its boundary edges and a constant nodal field as plain text. Each writer
 * opens its file, streams the lines without checking them and ends in finish, so a failed open and
 * a failed write both surface as std::runtime_error. Nodes are counted from 0 in memory and from 1
 * in the files, while subdomain numbers go out unchanged.
 */
#include "case_files.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace
{
// Shortest text that reads back as the same double.
std::string exact(double value)
{
  // The longest text to_chars can give here has 24 characters, as in -2.2250738585072014e-308, so
  // 32 always suffice. It writes no terminating zero, hence the explicit end.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::ofstream openForWriting(const std::string &file_name)
{
  std::ofstream out(file_name);
  if (!out) throw std::runtime_error(file_name + ": cannot be opened for writing");
  return out;
}

void finish(std::ofstream &out, const std::string &file_name)
{
  // Closing flushes what is still buffered, so a full disk may show only here. An earlier failed
  // write has left its error state set, so one test covers both.
  out.close();
  if (!out) throw std::runtime_error(file_name + ": could not be written completely");
}
} // namespace

void writeMeshFile(const std::string &file_name, const Triangulation &mesh, const BoundaryEdges &edges)
{
  std::ofstream out = openForWriting(file_name);
  out << mesh.Nnodes() << ' ' << 2 << ' ' << mesh.Ntriangles() << ' ' << 3 << '\n';
  for (int k = 0; k < mesh.Nnodes(); ++k) out << exact(mesh.xy[2 * k]) << ' ' << exact(mesh.xy[2 * k + 1]) << '\n';
  for (int t = 0; t < mesh.Ntriangles(); ++t)
    out << mesh.triangles[3 * t] + 1 << ' ' << mesh.triangles[3 * t + 1] + 1 << ' ' << mesh.triangles[3 * t + 2] + 1
        << '\n';
  out << edges.Nedges() << '\n';
  for (int b = 0; b < edges.Nedges(); ++b) out << edges.nodes[2 * b] + 1 << ' ' << edges.nodes[2 * b + 1] + 1 << '\n';
  for (int b = 0; b < edges.Nedges(); ++b) out << edges.sides[2 * b] << ' ' << edges.sides[2 * b + 1] << '\n';
  finish(out, file_name);
}

void writeSubdomainFile(const std::string &file_name, const Triangulation &mesh)
{
  std::ofstream out = openForWriting(file_name);
  out << mesh.Ntriangles() << '\n';
  for (const int subdomain : mesh.subdomains) out << subdomain << '\n';
  finish(out, file_name);
}

void writeUniformField(const std::string &file_name, int nnodes, double value)
{
  std::ofstream out = openForWriting(file_name);
  const std::string text = exact(value);
  for (int k = 0; k < nnodes; ++k) out << text << '\n';
  finish(out, file_name);
}
