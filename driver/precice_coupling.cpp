/*
 * Forwards each coupling call to the preCICE participant held by the object, with arguments and
 * results unchanged. No state is kept besides that participant, so the order of calls is the one
 * preCICE demands: mesh vertices and edges before initialize, then reading, writing and advancing
 * while the coupling is ongoing, and finalize last.
 */
#include "precice_coupling.h"

// The participant is built in the initializer list, so a configuration error leaves no
// PreciceCoupling object behind.
PreciceCoupling::PreciceCoupling(const std::string &participantName,
                                 const std::string &configurationFileName,
                                 int solverProcessIndex, int solverProcessSize)
    : _participant(participantName, configurationFileName, solverProcessIndex, solverProcessSize)
{
}

int PreciceCoupling::getMeshDimensions(const std::string &meshName) const
{
  return _participant.getMeshDimensions(meshName);
}

int PreciceCoupling::getDataDimensions(const std::string &meshName, const std::string &dataName) const
{
  return _participant.getDataDimensions(meshName, dataName);
}

void PreciceCoupling::setMeshVertices(const std::string &meshName, const std::vector<double> &positions,
                                      std::vector<int> &ids)
{
  // preCICE fills ids but does not resize it: the caller sizes it to one entry per vertex, as
  // register_interface_vertices does.
  _participant.setMeshVertices(meshName, positions, ids);
}

void PreciceCoupling::setMeshEdges(const std::string &meshName, const std::vector<int> &ids)
{
  _participant.setMeshEdges(meshName, ids);
}

void PreciceCoupling::initialize() { _participant.initialize(); }

double PreciceCoupling::getMaxTimeStepSize() const { return _participant.getMaxTimeStepSize(); }

// relativeReadTime counts from the start of the current step, not from the start of the run: 0 is
// its beginning, and the step length gives the values at its end.
void PreciceCoupling::readData(const std::string &meshName, const std::string &dataName,
                               const std::vector<int> &ids, double relativeReadTime,
                               std::vector<double> &values) const
{
  _participant.readData(meshName, dataName, ids, relativeReadTime, values);
}

void PreciceCoupling::writeData(const std::string &meshName, const std::string &dataName,
                                const std::vector<int> &ids, const std::vector<double> &values)
{
  _participant.writeData(meshName, dataName, ids, values);
}

// The step must be positive and no longer than getMaxTimeStepSize allows, which is why the run
// loop takes the minimum of that and its own dt.
void PreciceCoupling::advance(double computedTimeStepSize) { _participant.advance(computedTimeStepSize); }

void PreciceCoupling::finalize() { _participant.finalize(); }

bool PreciceCoupling::isCouplingOngoing() const { return _participant.isCouplingOngoing(); }

bool PreciceCoupling::isTimeWindowComplete() const { return _participant.isTimeWindowComplete(); }

bool PreciceCoupling::requiresInitialData() { return _participant.requiresInitialData(); }

bool PreciceCoupling::requiresWritingCheckpoint() { return _participant.requiresWritingCheckpoint(); }

bool PreciceCoupling::requiresReadingCheckpoint() { return _participant.requiresReadingCheckpoint(); }
