#pragma once
// Helpers shared by the mesh tests: fixture paths, scratch directories,
// regex quoting for death tests, a Python with VTK, a view on the edge
// tables and a working directory without viewers.
#include "geom.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Path of a file in tests/data.
inline std::string data_file(const std::string &name)
{
  return std::string(FEM_TEST_DATA_DIR) + "/" + name;
}

// A fresh directory that is removed with everything in it when the object goes.
class ScratchDir
{
public:
  ScratchDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "fem-test-XXXXXX").string();
    _path = mkdtemp(pattern.data());
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::filesystem::path &path() const { return _path; }

  // Writes content to the file name (relative to the directory, parents created) and returns its path.
  std::string Write(const std::string &name, const std::string &content) const
  {
    const std::filesystem::path file = _path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
    return file.string();
  }

private:
  std::filesystem::path _path;
};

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
