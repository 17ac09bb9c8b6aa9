#pragma once
// The saved state of a case-file run between two steps: everything the run
// needs to go on as if it had never stopped (the field and its time, the
// counts, the report the stop rule decides on, and how far the history and
// the VTK series had got), with the identity of the case it belongs to.
// Saved every N steps at the end of a completed window, atomically: the
// previous state stays until the new one is complete.
#include "case_file.h"
#include "case_output.h"

#include <fem/geom.h>

#include <string>
#include <vector>

struct RunState {
  double t = 0.0;
  std::vector<double> u;
  FieldReport report;     // of the last completed step, which the stop rule decides on
  int capped_steps = 0;   // solves that stopped at their cap
  int unconverged_steps = 0;
  double solve_seconds = 0.0;
  OutputPositions output;
};

// Writes the state to the case's checkpoint file; throws RunError when it
// cannot be written completely.
void WriteCheckpoint(const CaseDescription &c, const fem::Mesh &mesh, const RunState &state);

// The state of the case's checkpoint file; throws InputError naming the file
// when there is none, when it is no checkpoint, or when it belongs to another
// case (another mesh, another step, another geometry or refinement).
RunState ReadCheckpoint(const CaseDescription &c, const fem::Mesh &mesh);
