#pragma once
// What a case-file run shows and writes: the report line(s) of every step,
// the history CSV, the VTK time series and the final field.
#include "case_file.h"
#include <fem/geom.h>
#include <fem/jacsolve.h>
#include <fem/vtk_xml.h>

#include <fstream>
#include <memory>
#include <vector>

// Smallest, area-weighted mean and largest value of a nodal field.
struct FieldStatistics {
  FieldStatistics() = default;
  FieldStatistics(const Mesh &mesh, const std::vector<double> &u);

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

class CaseOutput
{
public:
  // Creates the directories of the output files and opens the history;
  // throws InputError naming the output key when a file cannot be written.
  CaseOutput(const CaseDescription &description, const Mesh &mesh);

  // The initial field (time 0) into the VTK series.
  void Initial(const std::vector<double> &u, const FieldReport &report);
  // One completed step: its report line(s) when print_report, the history
  // row, a VTK file every N steps. interface_heat and boundary_heat: the
  // heat leaving through the coupling interface and through the case's own
  // boundaries [W/m], in the history of coupled runs.
  void Step(const std::vector<double> &u, const FieldReport &report, const IterationResult &solve,
            double solve_seconds, double interface_heat, double boundary_heat, bool print_report);
  // After the last step: its VTK file if not yet written, and the final field.
  void Final(const std::vector<double> &u, const FieldReport &report);

  // Steps completed.
  int Steps() const { return _steps; }
  // Whether Step needs the field (for the VTK series).
  bool WritesFields() const { return _pvd != nullptr; }

private:
  void PrintReport(const FieldReport &report) const;
  void WriteVtk(const std::vector<double> &u, double t);

  const CaseDescription &_case;
  const Mesh &_mesh;
  bool _interface_heat; // the history has the interface and boundary heat columns
  std::vector<double> _subdomain_numbers; // per element, as in the subdomain file
  std::unique_ptr<PvdCollection> _pvd;
  std::ofstream _history;
  int _steps = 0;
  int _last_vtk_step = -1;
};
