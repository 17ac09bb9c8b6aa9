/*
 * Reduces a nodal temperature field to the figures of a report and writes a run's results: console
 * lines, history CSV, .vtu files with their .pvd, and the last field. StepReport collects
 * elements, volumes and weights once, so that each call on a field is just a pass of sums.
 * CaseOutput prepares its destinations in the constructor, then takes Initial, one Step per
 * completed step, and Final. The step count names the .vtu files and decides which steps get one.
 * Positions hands out that count, the history's length and the .pvd entries, from which a
 * constructor given them continues the same files.
 */
#include "case_output.h"

#include "run_error.h"
#include <fem/geometry.h>
#include <fem/input_error.h>
#include <fem/loads.h>
#include <fem/omp_policy.h>
#include <fem/precondition.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>

#include <unistd.h>

StepReport::StepReport(const Mesh &mesh, fem::Geometry geometry,
                       const std::optional<ReportSettings> &report)
    : _mesh(mesh), _geometry(geometry), _report(report)
{
  // Connectivity is indexed as 3 * e + m throughout, which holds for triangles alone.
  FEM_PRECONDITION(mesh.NverticesElement() == 3);
  const bool revolution = geometry == fem::Geometry::axisymmetric;
  // Volumes stay empty for a planar subdomain report, which counts elements instead of weighing
  // them; code added to that path must not read them.
  if (revolution || !report) _volumes = fem::ElementVolumes(mesh, geometry);
  if (revolution) _weights = fem::ElementMeanWeights(mesh, geometry);
  if (!report) return;
  const std::vector<int> &subdomains = mesh.ElementSubdomains();
  const std::vector<int> &ia = mesh.GetConnectivity();
  // The settings count subdomains from 1 and the mesh from 0, so a report on subdomain 3 picks the
  // elements marked 2. The vertices of the k-th picked element land at 3 * k, in step with the
  // element list.
  for (int e = 0; e < mesh.Nelems(); ++e)
    if (subdomains[e] == report->subdomain - 1) {
      _report_elements.push_back(e);
      _report_vertices.insert(_report_vertices.end(), ia.begin() + 3 * e, ia.begin() + 3 * e + 3);
    }
}

// Fills either the average and share or the statistics, depending on whether a report was asked
// for; the other part keeps its defaults.
FieldReport StepReport::operator()(const std::vector<double> &u, double t_start, double t) const
{
  // An empty field would leave Statistics dereferencing the end iterator.
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes() && !u.empty());
  FieldReport report;
  report.t_start = t_start;
  report.t = t;
  if (_report)
    std::tie(report.average, report.share_above) = SubdomainReport(u);
  else
    report.statistics = Statistics(u);
  return report;
}

// Needs the mean weights, which the constructor computes for the axisymmetric geometry only, so
// callers check the geometry first.
double StepReport::WeightedMean(int e, const std::vector<double> &u) const
{
  const std::vector<int> &ia = _mesh.GetConnectivity();
  double mean = 0.0;
  for (int m = 0; m < 3; ++m) mean += _weights[3 * e + m] * u[ia[3 * e + m]];
  return mean;
}

namespace {

// The report's elements go in chunks of so many, whose partial sums are
// added in the order of the chunks: the same result on any team, and for a
// subdomain of one chunk the sums of a single loop.
constexpr std::size_t report_chunk = 4096;

// partial(first, last) of every chunk of [0, n), by index. The field was
// just written by the solve's team, which shares out a large report (alone,
// 0.9 ms a step at 259 073 nodes on 13 threads, against 0.4 ms on one).
template <class Partial, class ChunkSum>
std::vector<Partial> chunk_sums(std::size_t n, ChunkSum &&partial)
{
  // Rounds up, so that a short last chunk is included: 5000 elements give two chunks, [0, 4096)
  // and [4096, 5000), and none give no chunk.
  const std::size_t chunks = (n + report_chunk - 1) / report_chunk;
  std::vector<Partial> sums(chunks);
  const int threads = fem::default_team_for(static_cast<long>(n), fem::min_elements_per_thread);
  // Each chunk writes its own slot, so the threads need no lock, and the chunk bounds do not
  // depend on their number.
  fem::parallel_for(threads, chunks, [&](std::size_t c) {
    sums[c] = partial(c * report_chunk, std::min(n, (c + 1) * report_chunk));
  });
  return sums;
}

} // namespace

// Returns the mean temperature and the percentage of the subdomain above the threshold. Two
// elements of volumes 1 and 3, the larger one hot, give 75 in the axisymmetric case; in the planar
// case each element counts the same, which gives 50. Both results are divided by the subdomain's
// volume or element count, so it must hold at least one element.
std::pair<double, double> StepReport::SubdomainReport(const std::vector<double> &u) const
{
  const double threshold = _report->above;
  const std::size_t elements = _report_elements.size();
  if (_geometry == fem::Geometry::axisymmetric) {
    struct Sums {
      double volume = 0.0, integral = 0.0, hot = 0.0;
    };
    const std::vector<Sums> chunks = chunk_sums<Sums>(elements, [&](std::size_t first, std::size_t last) {
      Sums sums;
      for (std::size_t k = first; k < last; ++k) {
        const int e = _report_elements[k];
        const double mean_e = WeightedMean(e, u);
        sums.volume += _volumes[e];
        sums.integral += _volumes[e] * mean_e;
        // The comparison is strict: an element whose mean equals the threshold is not hot.
        if (mean_e > threshold) sums.hot += _volumes[e];
      }
      return sums;
    });
    Sums total;
    for (const Sums &chunk : chunks) {
      total.volume += chunk.volume;
      total.integral += chunk.integral;
      total.hot += chunk.hot;
    }
    return {total.integral / total.volume, 100.0 * total.hot / total.volume};
  }
  // Every step reads the report's elements; their vertices side by side
  // spare the look-up of each element's place in the connectivity.
  struct Sums {
    double sum = 0.0;
    long hot = 0;
  };
  const int *const vertices = _report_vertices.data();
  const std::vector<Sums> chunks = chunk_sums<Sums>(elements, [&](std::size_t first, std::size_t last) {
    Sums sums;
    for (std::size_t k = first; k < last; ++k) {
      const int *const v = vertices + 3 * k;
      // Adds from 0.0 in vertex order, as a loop would; another grouping can change the last
      // digits of the result.
      const double mean_e = ((0.0 + u[v[0]]) + u[v[1]] + u[v[2]]) / 3;
      sums.sum += mean_e;
      sums.hot += mean_e > threshold;
    }
    return sums;
  });
  Sums total;
  for (const Sums &chunk : chunks) {
    total.sum += chunk.sum;
    total.hot += chunk.hot;
  }
  return {total.sum / static_cast<double>(elements),
          (100.0 * static_cast<double>(total.hot)) / static_cast<double>(elements)};
}

// The extremes are taken over the nodes, the mean over the elements weighted by volume, so a
// finely meshed region does not pull the mean towards itself.
FieldStatistics StepReport::Statistics(const std::vector<double> &u) const
{
  FieldStatistics statistics;
  const auto [smallest, largest] = std::minmax_element(u.begin(), u.end());
  statistics.min = *smallest;
  statistics.max = *largest;
  const std::vector<int> &ia = _mesh.GetConnectivity();
  double integral = 0.0, measure = 0.0;
  const bool planar = _geometry == fem::Geometry::planar;
  for (int e = 0; e < _mesh.Nelems(); ++e) {
    // The planar branch averages the vertices directly because no weights exist for that geometry.
    integral += planar ? _volumes[e] * (u[ia[3 * e]] + u[ia[3 * e + 1]] + u[ia[3 * e + 2]]) / 3.0
                       : _volumes[e] * WeightedMean(e, u);
    measure += _volumes[e];
  }
  statistics.mean = integral / measure;
  return statistics;
}

namespace {

// Makes the directory a file will go to; the key names the file in messages.
void prepare_directory(const CaseDescription &c, const std::string &file, const std::string &key)
{
  // A bare file name has an empty parent path; nothing is created then and the error code stays
  // clear. A directory that already exists is no error either.
  const std::filesystem::path dir = std::filesystem::path(file).parent_path();
  std::error_code error;
  if (!dir.empty()) std::filesystem::create_directories(dir, error);
  if (error)
    throw InputError(c.file, key, "cannot create the directory \"" + dir.string() + "\": " +
                                      error.message());
}

} // namespace

CaseOutput::CaseOutput(const CaseDescription &description, const Mesh &mesh,
                       HistoryColumns columns, const OutputPositions *resume)
    : _case(description), _mesh(mesh), _columns(columns)
{
  const OutputSettings &out = _case.output;
  if (!out.vtk.empty()) {
    prepare_directory(_case, out.vtk, "/output/vtk");
    try {
      _pvd = std::make_unique<PvdCollection>(out.vtk + ".pvd");
      if (resume) _pvd->Restore(resume->vtk_times, resume->vtk_files);
    } catch (const std::runtime_error &error) {
      throw InputError(_case.file, "/output/vtk", error.what());
    }
    // Back to the numbering from 1, as doubles, for the cell data of each .vtu file.
    for (const int sd : _mesh.ElementSubdomains()) _subdomain_numbers.push_back(sd + 1.0);
  }
  if (!out.history.empty()) {
    prepare_directory(_case, out.history, "/output/history");
    // The cut must come before the file is opened for appending; otherwise rows written after the
    // checkpoint would stay and their steps appear twice.
    if (resume) ResumeHistory(resume->history_bytes);
    _history = std::make_unique<fem::OutputFile>(out.history, resume ? std::ios::app : std::ios::out,
                                                 fem::OutputFile::Unfinished::keep);
    if (!_history->IsOpen())
      throw InputError(_case.file, "/output/history", "cannot write \"" + out.history + "\"");
    // The header's columns and their conditions must match the rows written by Step, in the same
    // order. A resumed history already has its header.
    std::ofstream &history = _history->Stream();
    // The report's columns carry the names of its lines.
    if (!resume)
      history << (_case.report ? "t,coffee_average,hot_share" : "t,min,mean,max")
              << ",iterations,solve_seconds" << (_columns.interface_heat ? ",interface_heat,boundary_heat" : "")
              << (_columns.nonlinear ? ",nonlinear_iterations" : "")
              << (_columns.balance ? ",heat_in,stored_heat" : "") << '\n';
    history << std::setprecision(12);
  }
  if (!out.checkpoint.empty()) prepare_directory(_case, out.checkpoint, "/output/checkpoint/file");
  if (resume) {
    // Numbering goes on from the checkpoint: after 40 saved steps the next one is 41, so earlier
    // .vtu files keep their names.
    _steps = resume->steps;
    _last_vtk_step = resume->last_vtk_step;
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

CaseOutput::~CaseOutput()
{
  // With no step counted the history holds no rows, so it is not worth keeping.
  if (_history && _steps == 0) _history->Discard();
}

void CaseOutput::WriteVtk(const std::vector<double> &u, double t)
{
  // Large enough for any 32-bit step count: underscore, ten digits, ".vtu" and the terminator make
  // 16. Shorter numbers are padded to six digits, so that step 12 gives "_000012.vtu".
  char index[16];
  std::snprintf(index, sizeof index, "_%06d.vtu", _steps);
  const std::string file = _case.output.vtk + index;
  try {
    WriteVtu(file, _mesh, {{"temperature", &u}}, {{"subdomain", &_subdomain_numbers}});
    // Added after the file is written, so the collection does not list one whose writing threw.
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

// The report lines show the start of the step, while the history row holds its end: a step from 0
// to 0.5 prints 0 here and stores 0.5 there.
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

void CaseOutput::Step(const std::vector<double> &u, const StepLog &log, bool print_report)
{
  const FieldReport &report = log.report;
  // Counted before anything is written, so the first step has number 1 and number 0 is left to the
  // initial field.
  ++_steps;
  if (print_report) PrintReport(report);
  if (_history) {
    std::ofstream &history = _history->Stream();
    history << report.t << ',';
    if (_case.report)
      history << report.average << ',' << report.share_above;
    else
      history << report.statistics.min << ',' << report.statistics.mean << ','
              << report.statistics.max;
    history << ',' << log.solve.iterations << ',' << log.solve_seconds;
    if (_columns.interface_heat) history << ',' << log.interface_heat << ',' << log.boundary_heat;
    if (_columns.nonlinear) history << ',' << log.nonlinear_iterations;
    // All digits: the balance is checked from step to step.
    if (_columns.balance)
      history << std::setprecision(17) << ',' << log.heat_in << ',' << log.stored_heat
              << std::setprecision(12);
    history << '\n';
    // A long run can be followed in its history window by window; a disk
    // that fills up is found out at once.
    if (print_report) {
      // The stream buffers its rows, so a failed write may not show in its state until they are
      // flushed.
      history.flush();
      if (!history)
        throw RunError("writing \"" + _history->WrittenName() + "\" failed; it is incomplete");
    }
  }
  // With every = 5, files follow steps 5, 10 and so on; every must not be zero.
  if (_pvd && _steps % _case.output.every == 0) WriteVtk(u, report.t);
}

// Brings the ".part" file to exactly the length saved in the checkpoint. With 700 bytes saved, a
// file of 900 is cut to 700 and one of 600 is refused.
void CaseOutput::ResumeHistory(std::uintmax_t bytes) const
{
  // A stopped run leaves its history as "<history>.part"; a finished one
  // under its name.
  const std::string &file = _case.output.history;
  const std::string part = file + ".part";
  std::error_code error;
  // An existing ".part" takes precedence; a finished history is copied rather than renamed, so it
  // remains under its own name.
  if (!std::filesystem::exists(part, error) && std::filesystem::exists(file, error))
    std::filesystem::copy_file(file, part, std::filesystem::copy_options::overwrite_existing, error);
  const std::uintmax_t size = std::filesystem::exists(part, error) ? std::filesystem::file_size(part, error) : 0;
  if (error || size < bytes)
    throw InputError(_case.file, "/output/history",
                     "the history \"" + part + "\" holds " + std::to_string(size) +
                         " bytes, less than the " + std::to_string(bytes) +
                         " the checkpoint was saved with; the run cannot go on from it");
  // The size check above means this can only shorten the file; growing it would fill the gap with
  // zero bytes.
  std::filesystem::resize_file(part, bytes, error);
  if (error)
    throw InputError(_case.file, "/output/history",
                     "cannot cut \"" + part + "\" back to the checkpoint: " + error.message());
}

OutputPositions CaseOutput::Positions()
{
  OutputPositions positions;
  positions.steps = _steps;
  positions.last_vtk_step = _last_vtk_step;
  if (_history) {
    std::ofstream &history = _history->Stream();
    // Rows still in the buffer would be missing from the file size read below, and a resumed run
    // would cut them off.
    history.flush();
    if (!history)
      throw RunError("writing \"" + _history->WrittenName() + "\" failed; it is incomplete");
    // Written by nothing else, the history's temporary is as long as what was written.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(_history->WrittenName(), error);
    positions.history_bytes = error ? 0 : size;
  }
  if (_pvd) {
    positions.vtk_times = _pvd->Times();
    positions.vtk_files = _pvd->VtuFiles();
  }
  return positions;
}

void CaseOutput::Final(const std::vector<double> &u, const FieldReport &report)
{
  // Writes the last field unless Step just did: ten steps with every = 4 give files at 4 and 8,
  // and the one for 10 comes from here.
  if (_pvd && _last_vtk_step != _steps) WriteVtk(u, report.t);
  try {
    if (_history) _history->Commit();
    if (!_case.output.final_field.empty()) {
      fem::OutputFile out(_case.output.final_field);
      // Seventeen significant digits are enough to read back the same double.
      out.Stream() << std::setprecision(17);
      for (const double value : u) out.Stream() << value << '\n';
      out.Commit();
    }
  } catch (const fem::OutputError &error) {
    throw RunError(error.what());
  }
}
