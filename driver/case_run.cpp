#include "case_run.h"

#include "boundary_layout.h"
#include "case_coupling.h"
#include "case_file.h"
#include "coupling_interface.h"
#include "case_output.h"
#include "heat_problem.h"
#include <fem/input_error.h>
#include <fem/loads.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace {

// ----------------------------------------------------------------- set-up

Mesh load_mesh(const CaseDescription &c)
{
  if (!c.subdomains.empty()) return Mesh(c.mesh, c.subdomains);
  Mesh mesh(c.mesh);
  mesh.SetElementSubdomains(std::vector<int>(mesh.Nelems(), 0));
  return mesh;
}

// The subdomains the case names beside the materials must have elements.
void check_named_subdomains(const CaseDescription &c, const Mesh &mesh)
{
  const std::vector<int> sd = mesh.ElementSubdomains();
  const std::set<int> present(sd.begin(), sd.end());
  const auto require = [&](int subdomain, const std::string &key) {
    if (!present.count(subdomain - 1))
      throw InputError(c.file, key,
                       "the mesh has no element in subdomain " + std::to_string(subdomain));
  };
  for (const auto &item : c.initial.subdomains)
    require(item.first, "/initial/subdomains/" + std::to_string(item.first));
  if (c.stop) require(c.stop->report.subdomain, "/stop/subdomain");
  if (c.report) require(c.report->subdomain, "/report/subdomain");
}

void warn_about_unused_entries(const CaseDescription &c, const BoundaryLayout &layout)
{
  for (std::size_t k = 0; k < c.boundary.size(); ++k) {
    if (layout.entry_edges[k] > 0) continue;
    std::cerr << "solid-heat: warning: " << c.file << ": " << c.boundary[k].key
              << " applies to no boundary edge (it selects none, or earlier entries take all it "
                 "selects)"
              << std::endl;
  }
}

// Reads one value per node, in node order; anything else is an error.
void read_field_file(const std::string &case_file, const std::string &file,
                     std::vector<double> &u)
{
  std::ifstream in(file);
  if (!in) throw InputError(case_file, "/initial/file", "cannot open file \"" + file + "\"");
  std::string token;
  for (std::size_t node = 0; node < u.size(); ++node) {
    if (!(in >> token))
      throw InputError(file, "", "holds " + std::to_string(node) + " values, but the mesh has " +
                                     std::to_string(u.size()) + " nodes");
    std::istringstream number(token);
    double value = 0.0;
    if (!(number >> value) || !number.eof() || !std::isfinite(value))
      throw InputError(file, "value " + std::to_string(node + 1),
                       "expected a number, found \"" + token + "\"");
    u[node] = value;
  }
  if (in >> token)
    throw InputError(file, "", "holds more values than the mesh's " + std::to_string(u.size()) +
                                   " nodes");
}

std::vector<double> initial_field(const CaseDescription &c, const Mesh &mesh)
{
  std::vector<double> u(mesh.Nnodes(), 0.0);
  mesh.SetValues(u, [&](double x, double y) { return c.initial.value(x, y); });
  if (!c.initial.file.empty()) read_field_file(c.file, c.initial.file, u);
  for (const auto &item : c.initial.subdomains) {
    const Expression &value = item.second;
    mesh.Init_Solution_mult(u, item.first - 1, [&](double x, double y) { return value(x, y); });
  }
  for (std::size_t node = 0; node < u.size(); ++node)
    if (!std::isfinite(u[node]))
      throw InputError(c.file, "/initial",
                       "the initial value of node " + std::to_string(node + 1) +
                           " is not a finite number");
  return u;
}

// -------------------------------------------------------------- time steps

// Steps closer than this share of a step to the end time end there.
constexpr double end_tolerance = 1e-9;

bool reached_end(const CaseDescription &c, double t)
{
  return c.end && t >= *c.end - end_tolerance * c.step;
}

// The case's step, cut to land on the end time.
double next_step(const CaseDescription &c, double t)
{
  if (c.end && *c.end - t < c.step * (1.0 - end_tolerance)) return *c.end - t;
  return c.step;
}

const char *method_name(SolverMethod method)
{
  switch (method) {
  case SolverMethod::Jacobi: return "jacobi";
  case SolverMethod::CG: return "cg";
  case SolverMethod::Direct: return "direct";
  }
  return "";
}

// --------------------------------------------------------------------- run

// A step of the current coupling window: shown and written once the window
// is complete, dropped when the window is repeated.
struct StepRecord {
  FieldReport report;
  IterationResult solve;
  double solve_seconds = 0.0;
  double interface_heat = 0.0;
  double boundary_heat = 0.0;
  std::vector<double> u; // for the VTK series
};

// What a repeated window starts again from.
struct Checkpoint {
  std::vector<double> u;
  double t = 0.0;
  int capped_steps = 0;
};

class CaseRun
{
public:
  explicit CaseRun(const std::string &file)
      : _case(ReadCaseFile(file)), _mesh(load_mesh(_case)),
        _layout(DivideBoundary(_mesh, _case.boundary)),
        _interface(InterfaceOf(_mesh, _layout, _case.boundary)),
        _problem(_mesh, _case, _layout, _interface), _output(_case, _mesh)
  {
    check_named_subdomains(_case, _mesh);
    warn_about_unused_entries(_case, _layout);
    _u = initial_field(_case, _mesh);
    if (_case.coupling) _coupling = std::make_unique<CaseCoupling>(_case, _mesh, _interface);
  }

  int Run();

private:
  // Report of the field after a step ending at t that started at t_start.
  FieldReport Report(double t_start, double t);
  bool StopRuleMet(const FieldReport &report) const;
  // The step from t: the case's step, cut at its end and at the coupling window's.
  double NextStep(double t) const;
  // Shows and writes the steps of a completed window.
  void CompleteWindow();
  void WarnAboutCappedSolves() const;

  CaseDescription _case;
  Mesh _mesh;
  BoundaryLayout _layout;
  CouplingInterface _interface;
  HeatProblem _problem;
  CaseOutput _output;
  std::unique_ptr<CaseCoupling> _coupling;
  std::vector<double> _u;
  std::vector<StepRecord> _window;
  int _capped_steps = 0;
};

FieldReport CaseRun::Report(double t_start, double t)
{
  FieldReport report;
  report.t_start = t_start;
  report.t = t;
  if (_case.report) {
    const int sd = _case.report->subdomain - 1;
    report.average = _mesh.AverageVectorFunction_perSubdomain(_u, sd);
    report.share_above = _mesh.CheckTemp_mult(_u, sd, _case.report->above);
  } else {
    report.statistics = FieldStatistics(_mesh, _u);
  }
  return report;
}

bool CaseRun::StopRuleMet(const FieldReport &report) const
{
  return _case.stop && !(report.share_above > _case.stop->share);
}

double CaseRun::NextStep(double t) const
{
  const double step = next_step(_case, t);
  return _coupling ? std::min(step, _coupling->MaxStep()) : step;
}

void CaseRun::CompleteWindow()
{
  for (std::size_t k = 0; k < _window.size(); ++k) {
    const StepRecord &step = _window[k];
    _output.Step(step.u, step.report, step.solve, step.solve_seconds, step.interface_heat, step.boundary_heat,
                 k + 1 == _window.size());
  }
  _window.clear();
}

void CaseRun::WarnAboutCappedSolves() const
{
  if (_capped_steps == 0) return;
  std::cerr << "solid-heat: warning: the " << method_name(_case.solver.method)
            << " solver stopped at its cap of " << _case.solver.control.max_iterations
            << " iterations without reaching the tolerance " << _case.solver.control.tolerance
            << " in " << _capped_steps << " of " << _output.Steps()
            << " steps; the results may be inaccurate (\"direct\", or \"start\": \"previous\" with "
               "a larger \"max_iterations\", avoids it)"
            << std::endl;
}

int CaseRun::Run()
{
  double t = 0.0;
  FieldReport report = Report(0.0, 0.0);
  _output.Initial(_u, report);
  if (_coupling) _coupling->Initialize(_u, _problem);
  const MyTimer wall;
  double solve_seconds = 0.0;
  const InterfaceValues no_values;
  Checkpoint saved;
  bool coupling_ended = false;

  while (!StopRuleMet(report) && !reached_end(_case, t)) {
    if (_coupling && !_coupling->Ongoing()) {
      coupling_ended = true;
      break;
    }
    if (_coupling && _coupling->RequiresWritingCheckpoint()) saved = {_u, t, _capped_steps};

    const double dt = NextStep(t);
    const InterfaceValues &values = _coupling ? _coupling->Read(dt) : no_values;
    const MyTimer solve;
    const IterationResult result = _problem.Step(t, dt, _u, values);
    const double seconds = solve.toc();
    solve_seconds += seconds;
    if (_coupling) {
      _coupling->Write(_u, _problem);
      _coupling->Advance(dt);
      if (_coupling->RequiresReadingCheckpoint()) {
        _u = saved.u;
        t = saved.t;
        _capped_steps = saved.capped_steps;
        _window.clear();
        continue;
      }
    }
    if (!result.converged) ++_capped_steps;

    const double t_start = t;
    t = reached_end(_case, t + dt) ? *_case.end : t + dt;
    const bool exchanges = _coupling && _case.coupling->condition != InterfaceCondition::None;
    _window.push_back({Report(t_start, t), result, seconds,
                       exchanges ? _problem.InterfaceHeat(_u) : 0.0,
                       exchanges ? _problem.BoundaryHeat(_u) : 0.0,
                       _output.WritesFields() ? _u : std::vector<double>()});
    if (!_coupling || _coupling->WindowComplete()) {
      report = _window.back().report;
      CompleteWindow();
    }
  }
  // A run that ends within a window (its end before the coupling's) keeps its steps.
  if (!_window.empty()) {
    report = _window.back().report;
    CompleteWindow();
  }
  _output.Final(_u, report);
  if (coupling_ended)
    std::cerr << "solid-heat: the coupling ended at t = " << t << " s, before the case's "
              << (_case.stop ? "stop rule" : "end") << "; the run ends with its last window"
              << std::endl;
  if (_coupling) _coupling->Finalize();

  std::cout << "solid-heat: " << _output.Steps() << " steps to t = " << t << " s; "
            << method_name(_case.solver.method) << " solves " << solve_seconds << " s, run "
            << wall.toc() << " s" << std::endl;
  WarnAboutCappedSolves();
  return 0;
}

} // namespace

int RunCaseFile(const std::string &case_file) { return CaseRun(case_file).Run(); }
