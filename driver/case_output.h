#pragma once
// What a case-file run shows and writes: the report line(s) of every step,
// the history CSV, the VTK time series and the final field.
#include "case_file.h"
#include <fem/geom.h>
#include <fem/jacsolve.h>
#include <fem/output_file.h>
#include <fem/vtk_xml.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Smallest, area-weighted (volume-weighted, for a body of revolution) mean
// and largest value of a nodal field.
struct FieldStatistics {
  double min = 0.0;
  double mean = 0.0;
  double max = 0.0;
};

// The state of the field after a step: the cup's statistic when the case has
// a report (or stop rule), the plain statistics otherwise.
struct FieldReport {
  double t_start = 0.0;     // time at the start of the step
  double t = 0.0;           // time of the field
  double average = 0.0;     // element mean over the report's subdomain
  double share_above = 0.0; // percentage of its elements above the threshold
  FieldStatistics statistics;
};

// The report a case-file run takes after every step, with what it needs of
// the mesh gathered once (a step's report of a fine mesh cost as much as its
// solve when it scanned every element and computed their areas anew).
// With the case's report: the mean of the report subdomain's element means
// and the share of it whose element mean exceeds the threshold, in percent;
// in a slice the plain mean and the share of the elements, the same sums in
// the same order as Mesh::AverageVectorFunction_perSubdomain and
// Mesh::CheckTemp_mult, so that a case file's report lines are the built-in
// run's; in a body of revolution, where the elements stand for rings of
// different volumes, the volume-weighted mean and the share of the volume
// (NaN for an empty subdomain). Without a report: the field's statistics.
class StepReport {
public:
  StepReport(const fem::Mesh &mesh, fem::Geometry geometry,
             const std::optional<ReportSettings> &report);
  FieldReport operator()(const std::vector<double> &u, double t_start, double t) const;

private:
  // The mean of u over element e's volume (a body of revolution's weights).
  double WeightedMean(int e, const std::vector<double> &u) const;
  std::pair<double, double> SubdomainReport(const std::vector<double> &u) const;
  FieldStatistics Statistics(const std::vector<double> &u) const;

  const fem::Mesh &_mesh;
  fem::Geometry _geometry;
  std::optional<ReportSettings> _report;
  std::vector<int> _report_elements; // of the report's subdomain
  std::vector<int> _report_vertices; // their vertices, three per element, in the same order
  std::vector<double> _volumes;      // of the elements: areas in a slice
  std::vector<double> _weights;      // a body of revolution's mean weights, three per element
};

// What one completed step shows and writes besides the field.
struct StepLog {
  FieldReport report;
  fem::IterationResult solve;
  double solve_seconds = 0.0;
  double interface_heat = 0.0;   // leaving through the coupling interface [W/m or W]
  double boundary_heat = 0.0;    // leaving through the case's own boundary entries [W/m or W]
  int nonlinear_iterations = 0;
  double heat_in = 0.0;          // entering through the boundary and from sources [W/m or W]
  double stored_heat = 0.0;      // in the field [J/m or J]
};

// How far a run's outputs had got, which a continued run takes up.
struct OutputPositions {
  int steps = 0;                    // steps completed
  int last_vtk_step = -1;           // the step of the last .vtu file
  std::uintmax_t history_bytes = 0; // of the history written so far
  std::vector<double> vtk_times;    // the collection's steps
  std::vector<std::string> vtk_files;
};

// The history's columns beyond those every run has.
struct HistoryColumns {
  bool interface_heat = false; // a coupling that exchanges: interface_heat and boundary_heat
  bool nonlinear = false;      // steps that iterate
  bool balance = false;        // heat_in and stored_heat
};

class CaseOutput
{
public:
  // Creates the directories of the output files and opens the history with
  // the columns given; throws InputError naming the output key when a file
  // cannot be written. With resume the outputs go on from where a stopped
  // run's had got: the history it left cut back to that point, the VTK
  // collection to its steps then.
  CaseOutput(const CaseDescription &description, const fem::Mesh &mesh, HistoryColumns columns,
             const OutputPositions *resume = nullptr);
  // A run that ends before its first step leaves no history behind.
  ~CaseOutput();

  // The initial field (time 0) into the VTK series.
  void Initial(const std::vector<double> &u, const FieldReport &report);
  // One completed step: its report line(s) when print_report, the history
  // row, a VTK file every N steps.
  void Step(const std::vector<double> &u, const StepLog &log, bool print_report);
  // After the last step: its VTK file if not yet written, the history put in
  // place, and the final field; throws RunError when a file cannot be
  // written completely. Until then the history is "<history>.part", which an
  // interrupted run leaves behind.
  void Final(const std::vector<double> &u, const FieldReport &report);

  // Steps completed.
  int Steps() const { return _steps; }
  // How far the outputs have got, the history flushed.
  OutputPositions Positions();
  // Whether Step needs the field (for the VTK series).
  bool WritesFields() const { return _pvd != nullptr; }

private:
  void PrintReport(const FieldReport &report) const;
  // Cuts the history a stopped run left back to its first bytes.
  void ResumeHistory(std::uintmax_t bytes) const;
  void WriteVtk(const std::vector<double> &u, double t);

  const CaseDescription &_case;
  const Mesh &_mesh;
  HistoryColumns _columns;
  std::vector<double> _subdomain_numbers; // per element, as in the subdomain file
  std::unique_ptr<PvdCollection> _pvd;
  std::unique_ptr<fem::OutputFile> _history;
  int _steps = 0;
  int _last_vtk_step = -1;
};
