#pragma once
// The participant of this build: preCICE where CMake found it, the
// standalone coupling otherwise.
#include "coupling.h"

#include <memory>
#include <string>

// True when this build couples through preCICE, false when it runs the standalone coupling.
bool coupled_through_precice();

// The participant of this build: preCICE when it was found at configure time, else the standalone coupling.
std::unique_ptr<Coupling> make_coupling(const std::string &participantName,
                                        const std::string &configurationFileName,
                                        int solverProcessIndex, int solverProcessSize);
