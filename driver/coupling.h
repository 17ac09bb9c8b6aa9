#pragma once
// The solid participant's view of the coupling with the fluid solver: the
// participant calls of preCICE v3 that the run makes, behind one interface,
// so that the same driver runs coupled (preCICE) or alone (standalone coupling).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the coupling. Both implementations report failures as
// exceptions derived from std::runtime_error (preCICE throws precice::Error),
// so the top of the program handles them in one place.
class CouplingError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// A failure of the run itself that is neither bad input nor the coupling's,
// such as a system the direct solver cannot factorise or an output file
// that cannot be written.
class RunError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// One participant of a coupled run, with preCICE's names, argument order and time rules.
class Coupling
{
public:
  virtual ~Coupling() = default;

  // Number of coordinates per vertex of the coupling mesh.
  virtual int getMeshDimensions(const std::string &meshName) const = 0;
  // Number of values per vertex of the data on the mesh: 1 for scalar, the mesh dimension for vector data.
  virtual int getDataDimensions(const std::string &meshName, const std::string &dataName) const = 0;
  // Registers ids.size() vertices with interleaved coordinates; their identifiers are written into ids.
  virtual void setMeshVertices(const std::string &meshName, const std::vector<double> &positions,
                               std::vector<int> &ids) = 0;
  // Ends the set-up and starts the first time window.
  virtual void initialize() = 0;
  // The longest step allowed now: the rest of the current time window and of the run (0 once ended).
  virtual double getMaxTimeStepSize() const = 0;
  // Fills values with the data at relativeReadTime after the current time.
  virtual void readData(const std::string &meshName, const std::string &dataName,
                        const std::vector<int> &ids, double relativeReadTime,
                        std::vector<double> &values) const = 0;
  // Hands over the values of the current step.
  virtual void writeData(const std::string &meshName, const std::string &dataName,
                         const std::vector<int> &ids, const std::vector<double> &values) = 0;
  // Completes a step of the given length.
  virtual void advance(double computedTimeStepSize) = 0;
  // Ends the participation; no call may follow.
  virtual void finalize() = 0;

  // Whether the coupling goes on; false once it has reached its end.
  virtual bool isCouplingOngoing() const = 0;
  // Whether the last advance completed a time window.
  virtual bool isTimeWindowComplete() const = 0;
  // Whether values of the written data are expected before initialize().
  virtual bool requiresInitialData() = 0;
  // Whether the state must be saved now: the window that starts may be repeated.
  virtual bool requiresWritingCheckpoint() = 0;
  // Whether the window just computed must be repeated from the saved state.
  virtual bool requiresReadingCheckpoint() = 0;
};

// True when this build couples through preCICE, false when it runs the standalone coupling.
bool coupled_through_precice();

// The participant of this build: preCICE when it was found at configure time, else the standalone coupling.
std::unique_ptr<Coupling> make_coupling(const std::string &participantName,
                                        const std::string &configurationFileName,
                                        int solverProcessIndex, int solverProcessSize);

// Runs body and returns its status. Bad input (InputError), a failure of the
// run (RunError), an output file that cannot be written (fem::OutputError) or
// a failure of the coupling escaping it is printed on the error stream and
// gives EXIT_FAILURE instead of an abort; so does std::bad_alloc. Other
// exceptions (a std::logic_error of a fault) pass.
int run_guarded(const std::function<int()> &body);

// The top of the program: run_guarded, and any other std::exception ends the
// run with "solid-heat: failed: <what>" and EXIT_FAILURE instead of an abort.
int run_at_top(const std::function<int()> &body);
