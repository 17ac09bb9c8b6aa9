/*
 * Keeps a clock of time windows and a vertex count per mesh, and checks each coupling call against
 * the configuration held in _config. Vertices and edges are accepted only before initialize();
 * after it the caller alternates reads, writes and advance() until isCouplingOngoing() turns
 * false, then calls finalize(). The answers about time come from _window and _window_progress,
 * which only advance() moves. A call that breaks a rule throws CouplingError before it changes any
 * state.
 */
#include "standalone_coupling.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

// preCICE compares times with this absolute tolerance; keeping it makes a
// standalone run take exactly the steps a coupled run takes.
constexpr double time_tolerance = 1e-14;

// The tolerance is absolute and inclusive. Ten steps of 0.1 add up to 0.9999999999999999, which
// still counts as a full window of 1.
bool equals(double a, double b) { return std::abs(a - b) <= time_tolerance; }

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

// A stream keeps six significant digits, so 1e-09 stays readable in a message where std::to_string
// would print 0.000000.
std::string number(double value)
{
  std::ostringstream out;
  out << value;
  return out.str();
}

} // namespace

// The configuration is read in the initialiser list, so an unusable file is reported before a
// wrong process index or size.
StandaloneCoupling::StandaloneCoupling(const std::string &participantName,
                                       const std::string &configurationFileName,
                                       int solverProcessIndex, int solverProcessSize)
    : _config(read_participant_configuration(configurationFileName, participantName))
{
  if (solverProcessSize != 1 || solverProcessIndex != 0)
    throw CouplingError("The standalone coupling runs one serial process (index 0 of 1), not index " +
                        std::to_string(solverProcessIndex) + " of " + std::to_string(solverProcessSize));
  // Every provided mesh gets its entry here, which lets setMeshVertices() and setMeshEdges() use
  // at() without a further check. A mesh that is used but not provided gets none, and
  // checkExchange() takes that as zero vertices.
  for (const std::string &mesh : _config.provided_meshes) _nvertices[mesh] = 0;
  std::cerr << "Participant " << quoted(participantName)
            << " is not coupled to a fluid solver (standalone coupling, no preCICE): reads give zeros, "
               "written data are dropped, the time windows follow "
            << configurationFileName << "." << std::endl;
}

// Windows count from 1: in window 3 of size 0.5 with 0.2 done, the time is 2 * 0.5 + 0.2 = 1.2.
double StandaloneCoupling::time() const
{
  // One product per window start, so that thousands of windows gather no rounding drift.
  return (_window - 1) * _config.time_window_size + _window_progress;
}

// A negative limit means no limit, and the run ends at whichever limit is reached first. With
// max_time_windows = 10, closing the tenth window sets _window to 11 and ends it. The time test
// looks only for equality with max_time, so it relies on advance() refusing steps that go past
// that time.
bool StandaloneCoupling::isCouplingOngoing() const
{
  bool windows_left = _config.max_time_windows < 0 || _window <= _config.max_time_windows;
  bool time_left = _config.max_time < 0 || !equals(_config.max_time - time(), 0.0);
  return windows_left && time_left;
}

// With windows of 1 and max_time = 2.5, the rest at time 2 is min(1, 0.5) = 0.5. It does not ask
// whether the run is over; getMaxTimeStepSize() does that.
double StandaloneCoupling::untilWindowEnd() const
{
  double rest = _config.time_window_size - _window_progress;
  if (_config.max_time >= 0)
    rest = std::min(rest, _config.max_time - time());
  return rest;
}

void StandaloneCoupling::requireNotFinalized(const std::string &call) const
{
  if (_state == State::Finalized) throw CouplingError(call + " cannot be called after finalize().");
}

// An absent mesh or data entry has no line of its own in the configuration, so the message points
// at the participant that lacks it.
void StandaloneCoupling::failAtParticipant(const std::string &call, const std::string &what) const
{
  throw CouplingError(_config.file + ":" + std::to_string(_config.participant_line) + ": " + call +
                      ": " + what);
}

// Once this has passed, mesh_dimensions.at(meshName) cannot throw.
void StandaloneCoupling::requireMesh(const std::string &call, const std::string &meshName) const
{
  if (!_config.mesh_dimensions.count(meshName))
    failAtParticipant(call, "participant " + quoted(_config.participant) + " does not use mesh " +
                                quoted(meshName) + " (expected <provide-mesh name=" + quoted(meshName) + "/>)");
}

int StandaloneCoupling::getMeshDimensions(const std::string &meshName) const
{
  requireMesh("getMeshDimensions", meshName);
  return _config.mesh_dimensions.at(meshName);
}

int StandaloneCoupling::getDataDimensions(const std::string &meshName, const std::string &dataName) const
{
  requireMesh("getDataDimensions", meshName);
  if (!_config.mesh_data.count({meshName, dataName}))
    failAtParticipant("getDataDimensions", "mesh " + quoted(meshName) + " does not use data " + quoted(dataName));
  // Vector data have one component per mesh dimension, scalar data a single one: 2 against 1 on a
  // 2D mesh.
  return _config.vector_data.count(dataName) ? _config.mesh_dimensions.at(meshName) : 1;
}

// The order of the tests picks the message: finalized, unknown mesh, mesh not provided, and last
// the lock, which by then can only mean that initialize() has been called.
void StandaloneCoupling::requireModifiableMesh(const std::string &call, const std::string &meshName) const
{
  requireNotFinalized(call + "(...)");
  requireMesh(call, meshName);
  if (!_config.provided_meshes.count(meshName))
    failAtParticipant(call, "participant " + quoted(_config.participant) + " does not provide mesh " +
                                quoted(meshName) + " (expected <provide-mesh name=" + quoted(meshName) + "/>)");
  if (_state != State::Constructed)
    throw CouplingError("This participant attempted to modify the Mesh " + quoted(meshName) +
                        " while locked. Mesh modification is only allowed before calling initialize().");
}

// The caller sizes ids beforehand, and that size is the number of vertices: 3 ids on a 2D mesh
// need 6 position components. Positions are checked for their count only and not kept, so equal
// points get separate ids.
void StandaloneCoupling::setMeshVertices(const std::string &meshName, const std::vector<double> &positions,
                                         std::vector<int> &ids)
{
  requireModifiableMesh("setMeshVertices", meshName);
  std::size_t dimensions = static_cast<std::size_t>(_config.mesh_dimensions.at(meshName));
  if (positions.size() != ids.size() * dimensions)
    throw CouplingError("Input sizes are inconsistent attempting to set vertices on " +
                        std::to_string(dimensions) + "D mesh " + quoted(meshName) + ". You passed " +
                        std::to_string(ids.size()) + " vertex indices and " +
                        std::to_string(positions.size()) + " position components, but we expected " +
                        std::to_string(ids.size() * dimensions) + " position components (" +
                        std::to_string(ids.size()) + " x " + std::to_string(dimensions) + ").");
  // A reference, so that numbering continues over several calls: 3 vertices get 0, 1, 2 and the
  // next 2 get 3, 4.
  int &count = _nvertices.at(meshName);
  for (int &id : ids) id = count++;
}

// Two consecutive ids make one edge; an empty list passes.
void StandaloneCoupling::setMeshEdges(const std::string &meshName, const std::vector<int> &ids)
{
  requireModifiableMesh("setMeshEdges", meshName);
  if (ids.size() % 2 != 0)
    throw CouplingError("Cannot interpret passed vertex IDs attempting to set edges of mesh " + quoted(meshName) +
                        " . You passed " + std::to_string(ids.size()) +
                        " vertex indices, but we expected an even number.");
  const int nvertices = _nvertices.at(meshName);
  const auto invalid = [nvertices](int id) { return id < 0 || id >= nvertices; };
  const auto first = std::find_if(ids.begin(), ids.end(), invalid);
  if (first != ids.end()) {
    // The search from the back cannot fail, since the one from the front found something. With 4
    // vertices and ids {0, 7, 1, 9} the offsets are [1,3]; valid ids between the two ends are not
    // singled out.
    const auto last = std::find_if(ids.rbegin(), ids.rend(), invalid);
    throw CouplingError("The given range of VertexIDs contains invalid IDs at offsets [" +
                        std::to_string(first - ids.begin()) + "," + std::to_string(ids.rend() - last - 1) +
                        "]. Check that they originated from calls to setMeshVertex() or setMeshVertices().");
  }
  // Without a peer no mapping needs the edges: checked, then dropped.
}

// Leaving State::Constructed is what locks the meshes for requireModifiableMesh().
void StandaloneCoupling::initialize()
{
  requireNotFinalized("initialize()");
  if (_state == State::Initialized) throw CouplingError("initialize() may only be called once.");
  _state = State::Initialized;
}

double StandaloneCoupling::getMaxTimeStepSize() const
{
  requireNotFinalized("getMaxTimeStepSize()");
  if (_state != State::Initialized)
    throw CouplingError("initialize() has to be called before getMaxTimeStepSize() can be evaluated.");
  // After the last window untilWindowEnd() would offer another full window, hence the explicit
  // zero.
  return isCouplingOngoing() ? untilWindowEnd() : 0.0;
}

void StandaloneCoupling::checkExchange(const std::string &call, const std::string &meshName,
                                       const std::string &dataName, const std::vector<int> &ids,
                                       std::size_t nvalues) const
{
  std::size_t dimensions = static_cast<std::size_t>(getDataDimensions(meshName, dataName));
  // Four ids of 2D vector data need 8 values.
  if (nvalues != ids.size() * dimensions) {
    bool reading = call == "read";
    throw CouplingError(std::string(reading ? "Input/Output" : "Input") +
                        " sizes are inconsistent attempting to " + call + " " +
                        std::to_string(dimensions) + "D data " + quoted(dataName) +
                        (reading ? " from mesh " : " to mesh ") + quoted(meshName) + ". You passed " +
                        std::to_string(ids.size()) + " vertex indices and " + std::to_string(nvalues) +
                        " data components, but we expected " + std::to_string(ids.size() * dimensions) +
                        " data components (" + std::to_string(dimensions) + " x " +
                        std::to_string(ids.size()) + ").");
  }
  // find() instead of at(), because a mesh that is not provided has no entry; every id on it is
  // then invalid.
  auto known = _nvertices.find(meshName);
  int nvertices = (known == _nvertices.end()) ? 0 : known->second;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] < 0 || ids[i] >= nvertices)
      throw CouplingError("Cannot " + call + " data " + quoted(dataName) + (call == "read" ? " from" : " to") +
                          " mesh " + quoted(meshName) +
                          " due to invalid Vertex ID at vertices[" + std::to_string(i) +
                          "]. Please make sure you only use the results from calls to setMeshVertices().");
}

void StandaloneCoupling::readData(const std::string &meshName, const std::string &dataName,
                                  const std::vector<int> &ids, double relativeReadTime,
                                  std::vector<double> &values) const
{
  // This must come before the time checks: getMaxTimeStepSize() would otherwise throw first, under
  // its own name.
  if (_state == State::Constructed) throw CouplingError("readData(...) cannot be called before initialize().");
  requireNotFinalized("readData(...)");
  // Written as a negated comparison so that a NaN is refused too. The window's end itself may be
  // read.
  if (!(relativeReadTime - getMaxTimeStepSize() <= time_tolerance))
    throw CouplingError("readData(...) cannot sample data outside of current time window.");
  if (relativeReadTime < 0) throw CouplingError("readData(...) cannot sample data before the current time.");
  if (!isCouplingOngoing() && !equals(relativeReadTime, 0.0))
    throw CouplingError("Calling readData(...) with relativeReadTime = " + number(relativeReadTime) +
                        " is forbidden if coupling is not ongoing. If coupling finished, only data for "
                        "relativeReadTime = 0 is available.");
  requireMesh("readData", meshName);
  if (!_config.read_data.count({meshName, dataName}))
    failAtParticipant("readData", "participant " + quoted(_config.participant) + " does not read data " +
                                      quoted(dataName) + " on mesh " + quoted(meshName) +
                                      " (expected <read-data name=" + quoted(dataName) + " mesh=" +
                                      quoted(meshName) + "/>)");
  // Only when both are empty is there nothing to do; if just one is, checkExchange() reports the
  // mismatch.
  if (ids.empty() && values.empty()) return;
  checkExchange("read", meshName, dataName, ids, values.size());
  std::fill(values.begin(), values.end(), 0.0);
}

void StandaloneCoupling::writeData(const std::string &meshName, const std::string &dataName,
                                   const std::vector<int> &ids, const std::vector<double> &values)
{
  requireNotFinalized("writeData(...)");
  // Before initialize() this test does not apply, so initial data may be written then.
  if (_state == State::Initialized && !isCouplingOngoing())
    throw CouplingError("Calling writeData(...) is forbidden if coupling is not ongoing, because the data "
                        "you are trying to write will not be used anymore.");
  requireMesh("writeData", meshName);
  if (!_config.write_data.count({meshName, dataName}))
    failAtParticipant("writeData", "participant " + quoted(_config.participant) + " does not write data " +
                                       quoted(dataName) + " on mesh " + quoted(meshName) +
                                       " (expected <write-data name=" + quoted(dataName) + " mesh=" +
                                       quoted(meshName) + "/>)");
  if (ids.empty() && values.empty()) return;
  checkExchange("write", meshName, dataName, ids, values.size());
}

void StandaloneCoupling::advance(double computedTimeStepSize)
{
  if (_state == State::Constructed) throw CouplingError("initialize() has to be called before advance().");
  requireNotFinalized("advance()");
  if (!isCouplingOngoing())
    throw CouplingError("advance() cannot be called when isCouplingOngoing() returns false.");
  // Catches NaN as well as infinity, so the comparisons below work on ordinary numbers.
  if (!std::isfinite(computedTimeStepSize))
    throw CouplingError("advance() cannot be called with an infinite time step size.");
  // Comes before the sign test, so a step of -1e-15 is reported as zero and not as negative.
  if (equals(computedTimeStepSize, 0.0))
    throw CouplingError("advance() cannot be called with a time step size of 0.");
  if (computedTimeStepSize < 0.0)
    throw CouplingError("advance() cannot be called with a negative time step size " +
                        number(computedTimeStepSize) + ".");
  double allowed = untilWindowEnd();
  // A step may exceed the rest by the tolerance, which leaves room for rounding in the caller's
  // sum of steps.
  if (!(allowed - computedTimeStepSize >= -time_tolerance))
    throw CouplingError("The time step size given to preCICE in \"advance\" " + number(computedTimeStepSize) +
                        " exceeds the maximum allowed time step size " + number(allowed) +
                        " in the remaining of this time window.");
  _window_progress += computedTimeStepSize;
  // A last window cut short by max-time stays open: the run has ended within it.
  if (equals(_window_progress, _config.time_window_size)) {
    // Set to exactly zero, which drops the rounding left from the steps and lets
    // isTimeWindowComplete() compare with ==. Steps of 0.4 and 0.6 in a window of 1 end here, with
    // _window one higher.
    _window_progress = 0.0;
    ++_window;
  }
}

// Allowed from either earlier state, also without initialize() and while windows are left.
void StandaloneCoupling::finalize()
{
  if (_state == State::Finalized) throw CouplingError("finalize() may only be called once.");
  _state = State::Finalized;
}

// Also true before the first advance(), when no time has passed in window 1.
bool StandaloneCoupling::isTimeWindowComplete() const
{
  // A window cut short by the end of the run is complete too.
  return _window_progress == 0.0 || !isCouplingOngoing();
}

// Without a peer no data arrive to wait for and no window is repeated.
bool StandaloneCoupling::requiresInitialData() { return false; }

bool StandaloneCoupling::requiresWritingCheckpoint() { return false; }

bool StandaloneCoupling::requiresReadingCheckpoint() { return false; }
