#pragma once
// The coupling of a participant that runs without preCICE and without a peer:
// it follows the configuration's meshes, data and time windows as preCICE
// would, reads give zeros and written values are dropped.
#include "coupling.h"
#include "coupling_config.h"

class StandaloneCoupling : public Coupling
{
public:
  // Reads the configuration (throws CouplingError naming file and line when it is
  // unusable) and says on the error stream that the run is not coupled.
  StandaloneCoupling(const std::string &participantName, const std::string &configurationFileName,
                     int solverProcessIndex, int solverProcessSize);

  int getMeshDimensions(const std::string &meshName) const override;
  int getDataDimensions(const std::string &meshName, const std::string &dataName) const override;
  void setMeshVertices(const std::string &meshName, const std::vector<double> &positions,
                       std::vector<int> &ids) override;
  void setMeshEdges(const std::string &meshName, const std::vector<int> &ids) override;
  void initialize() override;
  double getMaxTimeStepSize() const override;
  void readData(const std::string &meshName, const std::string &dataName,
                const std::vector<int> &ids, double relativeReadTime,
                std::vector<double> &values) const override;
  void writeData(const std::string &meshName, const std::string &dataName,
                 const std::vector<int> &ids, const std::vector<double> &values) override;
  void advance(double computedTimeStepSize) override;
  void finalize() override;
  bool isCouplingOngoing() const override;
  bool isTimeWindowComplete() const override;
  bool requiresInitialData() override;
  bool requiresWritingCheckpoint() override;
  bool requiresReadingCheckpoint() override;

private:
  enum class State { Constructed, Initialized, Finalized };

  // Time reached since initialize().
  double time() const;
  // Time left in the current window, cut at the end of the run.
  double untilWindowEnd() const;
  // Throws "<call> cannot be called after finalize()." when finalized.
  void requireNotFinalized(const std::string &call) const;
  // Throws naming the call when the participant does not use the mesh.
  void requireMesh(const std::string &call, const std::string &meshName) const;
  // Throws naming the call unless the participant provides the mesh and it is not locked yet.
  void requireModifiableMesh(const std::string &call, const std::string &meshName) const;
  // Throws when an id was not handed out by setMeshVertices or the value count is not ids x dimension.
  void checkExchange(const std::string &call, const std::string &meshName,
                     const std::string &dataName, const std::vector<int> &ids,
                     std::size_t nvalues) const;
  // Throws "<file>:<line of the participant>: <call>: <what>".
  [[noreturn]] void failAtParticipant(const std::string &call, const std::string &what) const;

  ParticipantConfiguration _config;
  State _state = State::Constructed;
  std::map<std::string, int> _nvertices; // vertices registered per provided mesh
  double _window_progress = 0.0;         // time advanced within the current window
  int _window = 1;                       // number of the current window, from 1
};
