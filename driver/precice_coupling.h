/*
 * Declares the preCICE implementation of the abstract Coupling interface. Solver code holds a
 * Coupling and calls it virtually, so the preCICE header is needed only where this class is named.
 * Constructing the object creates the participant, and the methods then act on that one
 * participant through the whole run.
 */
#pragma once
// The coupling through preCICE v3: every call goes one to one to
// precice::Participant, whose failures arrive as precice::Error.
#include "coupling.h"

#include <precice/precice.hpp>

class PreciceCoupling : public Coupling
{
public:
  // Constructs the preCICE participant, which reads and checks the configuration.
  PreciceCoupling(const std::string &participantName, const std::string &configurationFileName,
                  int solverProcessIndex, int solverProcessSize);

  int getMeshDimensions(const std::string &meshName) const override;
  int getDataDimensions(const std::string &meshName, const std::string &dataName) const override;
  // ids is an output: it receives the vertex ids that setMeshEdges, readData and writeData later
  // take.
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
  // The three requires queries are not const, unlike the state queries above, because preCICE
  // records that they were asked.
  bool requiresInitialData() override;
  bool requiresWritingCheckpoint() override;
  bool requiresReadingCheckpoint() override;

private:
  // Held by value, so the participant lives exactly as long as this object.
  precice::Participant _participant;
};
