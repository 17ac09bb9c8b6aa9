#pragma once
// A case file: the JSON description of a 2-D heat problem that solid-heat
// runs instead of the built-in cup run. ReadCaseFile checks the whole file
// (keys, types, ranges, expressions, files it names) before anything runs;
// what it returns is complete, with paths made relative to the working
// directory and defaults filled in. A Gmsh mesh (.msh) is read with it, so
// that the names of its physical surfaces and curves can stand for
// subdomains and boundary edges.
#include "expression.h"

#include <fem/geometry.h>
#include <fem/gmsh_mesh.h>
#include <fem/jacsolve.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Conductivity [W/(m K)] and volumetric heat capacity [J/(m^3 K)] of one
// subdomain: constants, or formulas of the temperature u (in the case's unit).
struct MaterialSettings {
  double conductivity = 0.0;  // the constant, when there is no formula
  double heat_capacity = 0.0;
  std::optional<Expression> conductivity_of_u;
  std::optional<Expression> heat_capacity_of_u;

  bool DependsOnTemperature() const { return conductivity_of_u || heat_capacity_of_u; }
};

// How the initial field is made: a value everywhere, then a file, then
// per-subdomain values on every node of the subdomain's elements.
struct InitialSettings {
  Expression value;                      // of x, y; 0 by default
  std::string file;                      // empty: none
  std::map<int, Expression> subdomains;  // by the file's subdomain number, applied in ascending order
};

// What one boundary entry prescribes on the edges it selects.
enum class BoundaryType { Dirichlet, Neumann, Robin, Radiation, Coupling };

struct BoundarySettings {
  std::string key;                  // "/boundary/<index>", for messages
  std::optional<Expression> where;  // of x, y, true on both end nodes; empty: every outer edge
                                    // (unless groups select)
  std::vector<std::string> groups;  // physical curves of a Gmsh mesh; when given, they select
  std::vector<std::pair<int, int>> group_edges; // their edges (lower node first), ascending
  BoundaryType type = BoundaryType::Dirichlet;
  Expression value;                 // Dirichlet value, Neumann flux into the body, Robin or radiation ambient, of x, y, t
  Expression coefficient;           // Robin (or radiation's convective) heat-transfer coefficient [W/(m^2 K)], of x, y
  Expression emissivity;            // of a radiation boundary, of x, y
};

// The statistic of the cup's report lines: the mean temperature of a
// subdomain and the share of its elements above a threshold.
struct ReportSettings {
  int subdomain = 0; // the file's subdomain number (a physical surface's tag)
  double above = 0.0;
};

// The cup's stop rule: the run ends after the first step whose share is at most `share`.
struct StopSettings {
  ReportSettings report;
  double share = 0.0;
};

enum class SolverMethod { Jacobi, CG, Direct, Petsc };

// The preconditioner of CG: the diagonal, or one multigrid V-cycle on the
// levels of the case's refinement.
enum class Preconditioning { Diagonal, Multigrid };

struct SolverSettings {
  SolverMethod method = SolverMethod::Direct;
  Preconditioning preconditioner = Preconditioning::Diagonal;
  std::string petsc_options; // PETSc's options of the method "petsc"; empty: its default
  fem::IterationControl control{false, 1e-6, 240}; // start from the previous field
  // The iteration of a step whose properties depend on the temperature, or
  // with radiation: until the largest change of u is at most the tolerance
  // times the largest |u| (at least 1), or the cap.
  double nonlinear_tolerance = 1e-10;
  int nonlinear_max_iterations = 50;
};

struct OutputSettings {
  std::string vtk;         // path prefix of the .vtu files and the .pvd; empty: none
  int every = 1;           // steps between two .vtu files
  std::string history;     // CSV file; empty: none
  std::string final_field; // the last field, one value per node; empty: none
  bool balance = false;     // the history's energy balance columns
  std::string checkpoint;   // the saved state of the run; empty: none
  int checkpoint_every = 0; // steps between two saved states (at completed windows)
};

// The coupling with a fluid solver through preCICE.
struct CouplingSettings {
  std::string participant = "Solid";
  std::string config;                // the preCICE configuration file
  std::string mesh = "Solid-Mesh";
  std::string condition = "none";    // an interface condition's name (interface_condition.h)
  std::vector<std::string> read;     // data names read, as many as the condition reads
  std::vector<std::string> write;    // data names written, as many as the condition writes
  double temperature_offset = 0.0;   // exchanged temperature minus the solid's: 273.15 for kelvin
};

struct CaseDescription {
  std::string file;                       // the case file itself
  std::string mesh;                       // mesh text file, or a Gmsh mesh (.msh)
  std::string subdomains;                 // subdomain file; empty: every element in subdomain 1
                                          // (or, for a Gmsh mesh, in its physical surface)
  std::shared_ptr<fem::GmshMesh> gmsh;    // the Gmsh mesh as read; null for a text mesh, and
                                          // once a run has taken the mesh over
  int refine = 0;                         // uniform refinements of the mesh before the run
  fem::Geometry geometry = fem::Geometry::planar;
  // The case's temperatures plus this are absolute (kelvin): 273.15 for
  // celsius, 0 for kelvin; radiation needs absolute temperatures.
  double absolute_offset = 273.15;
  std::map<int, MaterialSettings> materials;  // by the file's subdomain number
  InitialSettings initial;
  Expression source;                      // W/m^3, of x, y, t
  std::vector<BoundarySettings> boundary;     // the first entry that selects an edge applies to it
  double step = 1.0;                      // s
  std::optional<double> end;              // s
  // Stationary solves instead of implicit Euler steps: once (no step given),
  // or at every step's end time with that time's boundary values.
  bool steady = false;
  bool steady_once = false;
  std::optional<StopSettings> stop;
  std::optional<ReportSettings> report;       // the report of stop, or one of its own
  SolverSettings solver;
  OutputSettings output;
  std::optional<CouplingSettings> coupling;
};

// The materials of the built-in cup run, by the file's subdomain number.
std::map<int, MaterialSettings> BuiltinMaterials();

// Reads and checks a case file, and the Gmsh mesh it names; throws InputError
// "<file>: <key path>: <what>" on the first thing that is wrong (for a Gmsh
// mesh that cannot be used, "<mesh file>: <what>").
CaseDescription ReadCaseFile(const std::string &file);
