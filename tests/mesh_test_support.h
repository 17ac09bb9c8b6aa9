#pragma once
// Helpers shared by the mesh tests: fixture paths, scratch directories,
// regex quoting for death tests and a view on the edge tables.
#include "geom.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Shows the edge tables that have no public accessor.
class MeshProbe : public Mesh
{
public:
  using Mesh::Mesh;
  explicit MeshProbe(const Mesh &mesh) : Mesh(mesh) {}
  const std::vector<int> &Edges() const { return _edges; }
  const std::vector<int> &ElementEdges() const { return _ea; }
};
