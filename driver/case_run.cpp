#include "case_run.h"

#include "boundary_layout.h"
#include "case_checks.h"
#include "case_coupling.h"
#include "case_checkpoint.h"
#include "case_file.h"
#include "coupling_interface.h"
#include "case_output.h"
#include "field_check.h"
#include "heat_problem.h"
#include "interface_condition.h"
#include <fem/input_error.h>
#include <fem/geometry.h>
#include <fem/loads.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace {

// ----------------------------------------------------------------- set-up

// The edges of the boundary groups on the mesh refined once: the halves of
// the coarse edges, found through the fathers of their ends.
void refine_groups(std::vector<BoundarySettings> &entries, const Mesh &fine,
                   const std::vector<int> &fathers)
{
  const std::vector<int> nodes = fine.OuterEdgesNodes();
  for (BoundarySettings &entry : entries) {
    if (entry.groups.empty()) continue;
    std::vector<std::pair<int, int>> halves;
    for (std::size_t k = 0; k < nodes.size(); k += 2) {
      // One end is a coarse node, the other the midpoint of its coarse edge.
      int ends[4] = {fathers[2 * nodes[k]], fathers[2 * nodes[k] + 1], fathers[2 * nodes[k + 1]],
                     fathers[2 * nodes[k + 1] + 1]};
      std::sort(ends, ends + 4);
      const int lo = ends[0], hi = ends[3];
      if (std::binary_search(entry.group_edges.begin(), entry.group_edges.end(), std::make_pair(lo, hi)))
        halves.emplace_back(std::min(nodes[k], nodes[k + 1]), std::max(nodes[k], nodes[k + 1]));
    }
    std::sort(halves.begin(), halves.end());
    halves.erase(std::unique(halves.begin(), halves.end()), halves.end());
    entry.group_edges = std::move(halves);
  }
}

// The mesh of the files (a Gmsh mesh read with the case file is taken over),
// refined as often as the case asks; fathers receives the fathers of the
// nodes of every level (none for level 0), which the multigrid
// preconditioner needs, and the boundary groups follow the refinement.
Mesh load_mesh(CaseDescription &c, std::vector<std::vector<int>> &fathers)
{
  Mesh mesh;
  if (c.gmsh) {
    mesh = std::move(c.gmsh->mesh);
    c.gmsh.reset();
  } else {
    mesh = c.subdomains.empty() ? Mesh(c.mesh) : Mesh(c.mesh, c.subdomains);
    // An outer edge left out of the list would be insulated without a word.
    fem::RequireBoundaryListOfTopology(c.mesh, mesh.GetConnectivity(), mesh.BoundaryEdgeNodes(),
                                       mesh.EdgeSubdomains());
    if (c.subdomains.empty()) mesh.SetElementSubdomains(std::vector<int>(mesh.Nelems(), 0));
    else fem::RequireNothingAfterSubdomains(c.subdomains, mesh.Nelems());
  }
  fathers.assign(1, {});
  for (int level = 1; level <= c.refine; ++level) {
    const RefinedMesh finer(mesh);
    fathers.push_back(finer.GetFathersOfVertices());
    refine_groups(c.boundary, finer, fathers.back());
    mesh = finer;
  }
  return mesh;
}

// The case file, with the checks that need the whole description.
CaseDescription read_case(const std::string &file)
{
  CaseDescription c = ReadCaseFile(file);
  RequireBoundedStepCount(c);
  RequireSeparateFiles(c);
  return c;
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

// A body of revolution is meshed in the half-plane of its radius, x >= 0.
void check_half_plane(const CaseDescription &c, const Mesh &mesh)
{
  if (c.geometry != fem::Geometry::axisymmetric) return;
  const int node = fem::FirstNodeOffTheHalfPlane(mesh);
  if (node < 0) return;
  const std::vector<double> &xc = mesh.GetCoords();
  std::ostringstream where;
  where << "node " << node + 1 << " of \"" << c.mesh << "\" lies at x = " << xc[2 * node]
        << ", y = " << xc[2 * node + 1]
        << "; a body of revolution is meshed in the half-plane x >= 0 (x the radius, y the axis)";
  throw InputError(c.file, "/geometry", where.str());
}

void warn_about_unused_entries(const CaseDescription &c, const BoundaryLayout &layout)
{
  for (std::size_t k = 0; k < c.boundary.size(); ++k) {
    if (layout.entry_axis_edges[k] > 0)
      std::cerr << "solid-heat: warning: " << c.file << ": " << c.boundary[k].key << " selects "
                << layout.entry_axis_edges[k]
                << " edge(s) on the axis x = 0, which is a line of symmetry of the body of "
                   "revolution: they stay insulated"
                << std::endl;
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

std::unique_ptr<InterfaceCondition> make_condition(const CaseDescription &c, const Mesh &mesh,
                                                   const CouplingInterface &interface)
{
  if (!c.coupling) return nullptr;
  return MakeInterfaceCondition(c.coupling->condition, mesh, c.geometry, interface,
                                c.coupling->temperature_offset);
}

// The checkpoint a continued run starts from; the case must name one.
RunState read_checkpoint(const CaseDescription &c, const Mesh &mesh)
{
  if (c.output.checkpoint.empty())
    throw InputError(c.file, "/output/checkpoint",
                     "--resume continues from the case's checkpoint, and the case names none "
                     "(\"output\": {\"checkpoint\": {\"file\": ..., \"every\": N}})");
  return ReadCheckpoint(c, mesh);
}

HistoryColumns history_columns(const CaseDescription &c, const InterfaceCondition *condition,
                               const HeatProblem &problem)
{
  HistoryColumns columns;
  columns.interface_heat = condition && condition->Exchanges();
  columns.nonlinear = problem.Nonlinear();
  columns.balance = c.output.balance;
  return columns;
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
  case SolverMethod::Petsc: return "petsc";
  }
  return "";
}

// --------------------------------------------------------------------- run

// A step of the current coupling window: shown and written once the window
// is complete, dropped when the window is repeated.
struct StepRecord {
  StepLog log;
  std::vector<double> u; // for the VTK series
};

// What a repeated window starts again from.
struct Checkpoint {
  std::vector<double> u;
  double t = 0.0;
  int capped_steps = 0;
  int unconverged_steps = 0;
};

class CaseRun
{
public:
  // resume: go on from the case's checkpoint instead of the initial field.
  CaseRun(const std::string &file, bool resume)
      : _case(read_case(file)), _mesh(load_mesh(_case, _fathers)),
        _layout(DivideBoundary(_mesh, _case.boundary, _case.geometry)),
        _interface(InterfaceOf(_mesh, _case.geometry, _layout, _case.boundary)),
        _condition(make_condition(_case, _mesh, _interface)),
        _problem(_mesh, _case, _layout, _interface, _condition.get(), _fathers),
        _resumed(resume ? std::optional<RunState>(read_checkpoint(_case, _mesh)) : std::nullopt),
        _output(_case, _mesh, history_columns(_case, _condition.get(), _problem),
                _resumed ? &_resumed->output : nullptr),
        _step_report(_mesh, _case.geometry, _case.report)
  {
    check_half_plane(_case, _mesh);
    check_named_subdomains(_case, _mesh);
    WarnAboutUnusedMaterials(_case, _mesh);
    warn_about_unused_entries(_case, _layout);
    if (_resumed) {
      _u = _resumed->u;
      _capped_steps = _resumed->capped_steps;
      _unconverged_steps = _resumed->unconverged_steps;
      _last_checkpoint = _resumed->output.steps;
      std::cout << "solid-heat: resuming at t = " << _resumed->t << " s after " << _resumed->output.steps
                << " steps (" << _case.output.checkpoint << ")" << std::endl;
    } else {
      _u = initial_field(_case, _mesh);
    }
    // Before preCICE is touched: its mapping fails on an empty mesh.
    RequireCouplingInterface(_case, _layout, _interface);
    RequireConditionOfConfiguration(_case);
    if (_case.coupling)
      _coupling = std::make_unique<CaseCoupling>(_case, _mesh, _interface, *_condition);
  }

  int Run();

private:
  bool StopRuleMet(const FieldReport &report) const;
  // The step from t: the case's step, cut at its end and at the coupling window's.
  double NextStep(double t) const;
  // Shows and writes the steps of a completed window.
  void CompleteWindow();
  // Saves the state when the case asks for it after so many steps.
  void SaveCheckpointIfDue(double t, const FieldReport &report, double solve_seconds);
  void WarnAboutCappedSolves() const;
  void WarnAboutUnconvergedSteps() const;

  CaseDescription _case;
  std::vector<std::vector<int>> _fathers; // of the nodes of every level of the refinement
  Mesh _mesh;
  BoundaryLayout _layout;
  CouplingInterface _interface;
  std::unique_ptr<InterfaceCondition> _condition; // of the coupling; none without one
  HeatProblem _problem;
  std::optional<RunState> _resumed; // the state a continued run starts from
  CaseOutput _output;
  StepReport _step_report;
  std::unique_ptr<CaseCoupling> _coupling;
  std::vector<double> _u;
  std::vector<StepRecord> _window;
  int _capped_steps = 0;
  int _unconverged_steps = 0; // nonlinear iterations that stopped at their cap
  int _last_checkpoint = 0;   // steps completed when the state was last saved
};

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
    _output.Step(step.u, step.log, k + 1 == _window.size());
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

void CaseRun::WarnAboutUnconvergedSteps() const
{
  if (_unconverged_steps == 0) return;
  std::cerr << "solid-heat: warning: the nonlinear iteration did not reach its tolerance "
            << _case.solver.nonlinear_tolerance << " within " << _case.solver.nonlinear_max_iterations
            << " iterations in " << _unconverged_steps << " of " << _output.Steps()
            << " steps; the results may be inaccurate (a shorter step or a larger "
               "\"nonlinear_max_iterations\" helps)"
            << std::endl;
}

void CaseRun::SaveCheckpointIfDue(double t, const FieldReport &report, double solve_seconds)
{
  const int every = _case.output.checkpoint_every;
  if (every <= 0 || _output.Steps() - _last_checkpoint < every) return;
  RunState state;
  state.t = t;
  state.u = _u;
  state.report = report;
  state.capped_steps = _capped_steps;
  state.unconverged_steps = _unconverged_steps;
  state.solve_seconds = solve_seconds;
  state.output = _output.Positions();
  WriteCheckpoint(_case, _mesh, state);
  _last_checkpoint = _output.Steps();
}

int CaseRun::Run()
{
  double t = _resumed ? _resumed->t : 0.0;
  FieldReport report = _resumed ? _resumed->report : _step_report(_u, 0.0, 0.0);
  if (!_resumed) _output.Initial(_u, report);
  if (_coupling) _coupling->Initialize(_u, _problem);
  const MyTimer wall;
  double solve_seconds = _resumed ? _resumed->solve_seconds : 0.0;
  Checkpoint saved;
  bool coupling_ended = false;

  // A single stationary solve is one pass of the loop, at t = 0.
  while (!StopRuleMet(report) && !reached_end(_case, t) &&
         !(_case.steady_once && _output.Steps() > 0)) {
    if (_coupling && !_coupling->Ongoing()) {
      coupling_ended = true;
      break;
    }
    if (_coupling && _coupling->RequiresWritingCheckpoint())
      saved = {_u, t, _capped_steps, _unconverged_steps};

    const double dt = _case.steady_once ? 0.0 : NextStep(t);
    // Counted over the completed windows and the one under way.
    const long long step = _output.Steps() + static_cast<long long>(_window.size()) + 1;
    if (!_case.steady_once) RequireStepAdvances(step, t, dt);
    if (_coupling) _coupling->Read(dt);
    const MyTimer solve;
    const StepOutcome outcome = _problem.Step(t, dt, _u);
    const double seconds = solve.toc();
    solve_seconds += seconds;
    RequireFiniteField(_u, step, t + dt);
    if (_coupling) {
      _coupling->Write(_u, _problem);
      _coupling->Advance(dt);
      if (_coupling->RequiresReadingCheckpoint()) {
        _u = saved.u;
        t = saved.t;
        _capped_steps = saved.capped_steps;
        _unconverged_steps = saved.unconverged_steps;
        _window.clear();
        continue;
      }
    }
    if (!outcome.solve.converged) ++_capped_steps;
    if (!outcome.nonlinear_converged) ++_unconverged_steps;

    const double t_start = t;
    t = reached_end(_case, t + dt) ? *_case.end : t + dt;
    StepLog log;
    log.report = _step_report(_u, t_start, t);
    log.solve = outcome.solve;
    log.solve_seconds = seconds;
    if (_condition && _condition->Exchanges()) {
      log.interface_heat = _condition->HeatLeaving(_u, _problem);
      log.boundary_heat = _problem.BoundaryHeat(_u);
    }
    log.nonlinear_iterations = outcome.nonlinear_iterations;
    if (_case.output.balance) {
      log.heat_in = _problem.HeatIn(_u);
      log.stored_heat = _problem.StoredHeat(_u);
    }
    _window.push_back({log, _output.WritesFields() ? _u : std::vector<double>()});
    if (!_coupling || _coupling->WindowComplete()) {
      report = _window.back().log.report;
      CompleteWindow();
      SaveCheckpointIfDue(t, report, solve_seconds);
    }
  }
  // A run that ends within a window (its end before the coupling's) keeps its steps.
  if (!_window.empty()) {
    report = _window.back().log.report;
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
  WarnAboutUnconvergedSteps();
  return 0;
}

} // namespace

int RunCaseFile(const std::string &case_file, bool resume)
{
  return CaseRun(case_file, resume).Run();
}
