#pragma once
// Helpers shared by the mesh tests: meshes read without their console
// output, regex quoting for death tests, a Python with VTK, a view on the
// edge tables and a working directory without viewers (with the files of
// test_files.h).
#include <fem/geom.h>
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The mesh of a mesh file, with the subdomain file when one is named, read
// without its console output.
inline Mesh quiet_mesh(const std::string &file, const std::string &sd_file = "")
{
  testing::internal::CaptureStdout();
  Mesh mesh = sd_file.empty() ? Mesh(file) : Mesh(file, sd_file);
  testing::internal::GetCapturedStdout();
  return mesh;
}

// The text as a regular expression that matches exactly that text.
inline std::string quoted(const std::string &text)
{
  std::string regex;
  for (const char c : text) {
    if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) regex += '\\';
    regex += c;
  }
  return regex;
}

// A Python interpreter that has the VTK module (python3-vtk9), or nothing.
inline std::optional<std::string> python_with_vtk()
{
  for (const std::string python : {"python3", "/usr/bin/python3"})
    if (std::system((python + " -c 'import vtk' >/dev/null 2>&1").c_str()) == 0) return python;
  return std::nullopt;
}

// Shows the edge tables that have no public accessor.
class MeshProbe : public Mesh
{
public:
  using Mesh::Mesh;
  explicit MeshProbe(const Mesh &mesh) : Mesh(mesh) {}
  const std::vector<int> &Edges() const { return _edges; }
  const std::vector<int> &ElementEdges() const { return _ea; }
};

// Makes the test's working directory a scratch directory and hides every
// program from the shell, so that no viewer can start; undone at the end.
class NoViewerDir
{
public:
  NoViewerDir() : _old_dir(std::filesystem::current_path())
  {
    if (const char *path = std::getenv("PATH")) _old_path = path;
    const std::string empty_bin = (_dir.path() / "empty-bin").string();
    std::filesystem::create_directory(empty_bin);
    setenv("PATH", empty_bin.c_str(), 1);
    std::filesystem::current_path(_dir.path());
  }
  ~NoViewerDir()
  {
    std::filesystem::current_path(_old_dir);
    if (_old_path) setenv("PATH", _old_path->c_str(), 1);
    else unsetenv("PATH");
  }
  NoViewerDir(const NoViewerDir &) = delete;
  NoViewerDir &operator=(const NoViewerDir &) = delete;

  const std::filesystem::path &path() const { return _dir.path(); }

private:
  ScratchDir _dir;
  std::filesystem::path _old_dir;
  std::optional<std::string> _old_path;
};
