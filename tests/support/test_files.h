#pragma once
// Files of the tests: the fixtures in tests/data, scratch directories that
// remove themselves, whole-file reads and what the tests look for in them.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// Path of a file in tests/data.
inline std::string data_file(const std::string &name)
{
  return std::string(FEM_TEST_DATA_DIR) + "/" + name;
}

// The bytes of a file; empty when it cannot be read.
inline std::string file_contents(const std::filesystem::path &file)
{
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether part occurs in text.
inline bool contains(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// The rows of numbers of a CSV file after its header line.
inline std::vector<std::vector<double>> csv_rows(const std::filesystem::path &file)
{
  std::vector<std::vector<double>> rows;
  std::istringstream lines(file_contents(file));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// The position of the column named name in the header line of a CSV file;
// throws (the test fails) when the header has no such column.
inline std::size_t csv_column(const std::filesystem::path &file, const std::string &name)
{
  std::istringstream lines(file_contents(file));
  std::string header;
  std::getline(lines, header);
  std::istringstream cells(header);
  std::size_t position = 0;
  for (std::string cell; std::getline(cells, cell, ','); ++position)
    if (cell == name) return position;
  throw std::runtime_error(file.string() + " has no column " + name);
}

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes. Unique to the object, so that builds
// running the suite at the same time do not meet. Throws (the test fails)
// when the directory cannot be made.
class ScratchDir
{
public:
  ScratchDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "fem-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a scratch directory " + pattern + ": " +
                               std::strerror(errno));
    _path = pattern;
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::filesystem::path &path() const { return _path; }

  // Path of the file name, relative to the directory; nothing is created.
  std::string File(const std::string &name) const { return (_path / name).string(); }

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
