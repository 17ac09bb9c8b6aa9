#include "case_output.h"

#include "coupling.h"
#include <fem/input_error.h>
#include <fem/loads.h>
#include <fem/precondition.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>

#include <unistd.h>

FieldStatistics::FieldStatistics(const Mesh &mesh, const std::vector<double> &u)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == mesh.Nnodes() && !u.empty());
  const auto [smallest, largest] = std::minmax_element(u.begin(), u.end());
  min = *smallest;
  max = *largest;
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> areas = ElementAreas(mesh);
  double integral = 0.0, area = 0.0;
  for (int e = 0; e < mesh.Nelems(); ++e) {
    integral += areas[e] * (u[ia[3 * e]] + u[ia[3 * e + 1]] + u[ia[3 * e + 2]]) / 3.0;
    area += areas[e];
  }
  mean = integral / area;
}

namespace {

// Makes the directory a file will go to; the key names the file in messages.
void prepare_directory(const CaseDescription &c, const std::string &file, const std::string &key)
{
  const std::filesystem::path dir = std::filesystem::path(file).parent_path();
  std::error_code error;
  if (!dir.empty()) std::filesystem::create_directories(dir, error);
  if (error)
    throw InputError(c.file, key, "cannot create the directory \"" + dir.string() + "\": " +
                                      error.message());
}

} // namespace

CaseOutput::CaseOutput(const CaseDescription &description, const Mesh &mesh)
    : _case(description), _mesh(mesh),
      _interface_heat(description.coupling &&
                      description.coupling->condition != InterfaceCondition::None)
{
  const OutputSpec &out = _case.output;
  if (!out.vtk.empty()) {
    prepare_directory(_case, out.vtk, "/output/vtk");
    try {
      _pvd = std::make_unique<PvdCollection>(out.vtk + ".pvd");
    } catch (const std::runtime_error &error) {
      throw InputError(_case.file, "/output/vtk", error.what());
    }
    for (const int sd : _mesh.ElementSubdomains()) _subdomain_numbers.push_back(sd + 1.0);
  }
  if (!out.history.empty()) {
    prepare_directory(_case, out.history, "/output/history");
    _history.open(out.history);
    if (!_history)
      throw InputError(_case.file, "/output/history", "cannot write \"" + out.history + "\"");
    // The report's columns carry the names of its lines.
    _history << (_case.report ? "t,coffee_average,hot_share" : "t,min,mean,max")
             << ",iterations,solve_seconds" << (_interface_heat ? ",interface_heat,boundary_heat" : "") << '\n';
    _history << std::setprecision(12);
  }
  if (!out.final_field.empty()) {
    prepare_directory(_case, out.final_field, "/output/final");
    // Found out now rather than after the whole run.
    const std::filesystem::path dir = std::filesystem::path(out.final_field).parent_path();
    if (access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
      throw InputError(_case.file, "/output/final",
                       "cannot write into the directory of \"" + out.final_field + "\"");
  }
}

void CaseOutput::WriteVtk(const std::vector<double> &u, double t)
{
  char index[16];
  std::snprintf(index, sizeof index, "_%06d.vtu", _steps);
  const std::string file = _case.output.vtk + index;
  try {
    WriteVtu(file, _mesh, {{"temperature", &u}}, {{"subdomain", &_subdomain_numbers}});
    _pvd->Add(t, file);
  } catch (const std::runtime_error &error) {
    throw RunError(error.what());
  }
  _last_vtk_step = _steps;
}

void CaseOutput::Initial(const std::vector<double> &u, const FieldReport &report)
{
  if (_pvd) WriteVtk(u, report.t);
}

void CaseOutput::PrintReport(const FieldReport &report) const
{
  if (_case.report) {
    // The lines of the built-in cup run, with the time at the start of the step as there.
    std::cout << "Average coffee temperature: " << report.average << " after " << report.t_start
              << " seconds. " << std::endl;
    std::cout << "% of elements above temperature " << _case.report->above
              << "\u00baC: " << report.share_above << std::endl;
  } else {
    const FieldStatistics &s = report.statistics;
    std::cout << "t = " << report.t << " s: min " << s.min << ", mean " << s.mean << ", max "
              << s.max << std::endl;
  }
}

void CaseOutput::Step(const std::vector<double> &u, const FieldReport &report,
                      const IterationResult &solve, double solve_seconds, double interface_heat,
                      double boundary_heat, bool print_report)
{
  ++_steps;
  if (print_report) PrintReport(report);
  if (_history.is_open()) {
    _history << report.t << ',';
    if (_case.report)
      _history << report.average << ',' << report.share_above;
    else
      _history << report.statistics.min << ',' << report.statistics.mean << ','
               << report.statistics.max;
    _history << ',' << solve.iterations << ',' << solve_seconds;
    if (_interface_heat) _history << ',' << interface_heat << ',' << boundary_heat;
    _history << '\n';
    // A long run can be followed in its history window by window.
    if (print_report) _history.flush();
  }
  if (_pvd && _steps % _case.output.every == 0) WriteVtk(u, report.t);
}

void CaseOutput::Final(const std::vector<double> &u, const FieldReport &report)
{
  if (_pvd && _last_vtk_step != _steps) WriteVtk(u, report.t);
  if (_history.is_open()) {
    _history.flush();
    if (!_history)
      throw RunError("writing \"" + _case.output.history + "\" failed; it is incomplete");
  }
  if (!_case.output.final_field.empty()) {
    std::ofstream out(_case.output.final_field);
    out << std::setprecision(17);
    for (const double value : u) out << value << '\n';
    if (!out)
      throw RunError("writing \"" + _case.output.final_field +
                               "\" failed; it is incomplete");
  }
}
