#pragma once
// Checks of a whole case before its first step, where a mistake would
// otherwise show only later (a crash in the coupling library, outputs that
// overwrite each other, a run of astronomically many steps).
#include "boundary_layout.h"
#include "case_file.h"
#include "coupling_interface.h"
#include <fem/geom.h>

// A coupled case must have an interface: throws InputError naming the first
// "coupling" boundary entry when the entries of that type select no edge.
void RequireCouplingInterface(const CaseDescription &c, const BoundaryLayout &layout,
                              const CouplingInterface &interface);

// The files of a run must be separate: throws InputError naming the output
// key when two outputs name the same file (the history, the final field, the
// VTK collection and its series), an output names one of the run's inputs,
// or an output names a directory. Files that exist are compared by identity
// (a link or another spelling is found), others by their normalised path.
void RequireSeparateFiles(const CaseDescription &c);

// The condition of a coupled case must match the preCICE configuration:
// throws InputError at /coupling when the participant does not read (with
// <read-data> on the case's mesh) every data the condition reads, or does not
// write every data it writes; CouplingError when the configuration cannot be
// read. Before preCICE starts, which would read zeros for data it never
// receives.
void RequireConditionOfConfiguration(const CaseDescription &c);

// The most steps a run may take: more cannot be meant (a step of 1e-300 s),
// and a step that small no longer advances the time.
constexpr long long max_run_steps = 1000000000;

// Throws InputError at /time/step when the case's step to its end makes
// more than max_run_steps steps.
void RequireBoundedStepCount(const CaseDescription &c);

// Throws RunError when a run without an end time would take its step number
// step beyond max_run_steps, or when the step dt no longer changes the time t.
void RequireStepAdvances(long long step, double t, double dt);

// Warns on the error stream about each material the case gives for a
// subdomain without elements: harmless, but usually the sign of another mesh
// or subdomain file than meant. The built-in materials, the default, are
// taken as they are.
void WarnAboutUnusedMaterials(const CaseDescription &c, const Mesh &mesh);
