#pragma once
// Case-file runs in the test's own process, as `solid-heat CASE.json` runs
// them, and what the tests compute from their files by themselves.
#include "case_run.h"
#include "run_guarded.h"
#include "test_files.h"

#include <fem/geom.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// What a run gave: its exit status and what it printed.
struct CaseOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the case file (going on from its checkpoint with resume), its output captured.
inline CaseOutcome run_case_file(const std::string &file, bool resume = false)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_guarded([&] { return RunCaseFile(file, resume); });
  const std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// The numbers of a file of numbers, such as a final field.
inline std::vector<double> read_numbers(const std::string &file)
{
  std::istringstream in(file_contents(file));
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// The area of element e, from its coordinates (not from the library's measures).
inline double triangle_area(const Mesh &mesh, int e)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
  return 0.5 * std::abs((xc[2 * b] - xc[2 * a]) * (xc[2 * c + 1] - xc[2 * a + 1]) -
                        (xc[2 * c] - xc[2 * a]) * (xc[2 * b + 1] - xc[2 * a + 1]));
}
