#pragma once
// Checks of a whole case before its first step, where a mistake would
// otherwise show only later (a crash in the coupling library, outputs that
// overwrite each other, a run of astronomically many steps).
#include "boundary_layout.h"
#include "case_file.h"
#include "coupling_interface.h"

// A coupled case must have an interface: throws InputError naming the first
// "coupling" boundary entry when the entries of that type select no edge.
void RequireCouplingInterface(const CaseDescription &c, const BoundaryLayout &layout,
                              const CouplingInterface &interface);
