#pragma once
// The coupling of a case-file run with a peer through preCICE: the
// interface nodes as vertices of the coupling mesh, what the solid reads and
// writes there for its interface condition, and the calls of the time loop.
#include "case_file.h"
#include "coupling.h"
#include "coupling_interface.h"
#include "heat_problem.h"
#include "interface_condition.h"

#include <memory>
#include <vector>

class CaseCoupling
{
public:
  // Constructs the participant, which reads the configuration. A physical
  // condition needs a peer: without preCICE in this build it is refused
  // (InputError on the case's /coupling/condition).
  CaseCoupling(const CaseDescription &description, const fem::Mesh &mesh,
               const CouplingInterface &interface, InterfaceCondition &condition);

  // Registers the interface vertices, writes the initial values where the
  // configuration asks for them, and initializes the coupling.
  void Initialize(const std::vector<double> &u, const HeatProblem &problem);

  // Whether the coupling goes on.
  bool Ongoing() const { return _coupling->isCouplingOngoing(); }
  // The longest step the coupling allows now.
  double MaxStep() const { return _coupling->getMaxTimeStepSize(); }
  // Whether the window that starts must be saved to be repeated.
  bool RequiresWritingCheckpoint() { return _coupling->requiresWritingCheckpoint(); }
  // Whether the window just computed must be repeated.
  bool RequiresReadingCheckpoint() { return _coupling->requiresReadingCheckpoint(); }
  // Whether the last advance completed a window.
  bool WindowComplete() const { return _coupling->isTimeWindowComplete(); }

  // Reads the interface values at the end of a step of length dt into the condition.
  void Read(double dt);
  // Hands over what the solid gives back after the step that produced u.
  void Write(const std::vector<double> &u, const HeatProblem &problem);
  // Completes a step of length dt.
  void Advance(double dt) { _coupling->advance(dt); }
  // Ends the participation.
  void Finalize() { _coupling->finalize(); }

private:
  void WriteBuffers();

  const CouplingSettings &_settings;
  const CouplingInterface &_interface;
  InterfaceCondition &_condition;
  std::unique_ptr<Coupling> _coupling;
  std::vector<int> _vertex_ids;
  std::vector<std::vector<double>> _read;  // one buffer per data read
  std::vector<std::vector<double>> _write; // one buffer per data written
};
