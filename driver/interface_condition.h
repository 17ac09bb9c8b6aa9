#pragma once
// What the solid takes from its peer at the coupling interface and what it
// gives back: one type per condition, each saying what it reads, how it
// changes the step system (prescribed interface values, a load, a
// convective term) and what it writes. Adding a condition means adding its
// type to interface_conditions.cpp, and nothing else.
#include "coupling_interface.h"

#include <fem/geom.h>
#include <fem/heat.h>

#include <memory>
#include <string>
#include <vector>

class HeatProblem;

// The name and default data names of a condition, as a case file gives them.
struct InterfaceConditionType {
  std::string name;
  std::vector<std::string> read;  // default names of the data read
  std::vector<std::string> write; // default names of the data written
};

// Every condition a case file can name, in the order of the messages.
const std::vector<InterfaceConditionType> &InterfaceConditionTypes();
// The type of that name; nullptr when there is none.
const InterfaceConditionType *FindInterfaceConditionType(const std::string &name);

class InterfaceCondition
{
public:
  virtual ~InterfaceCondition() = default;

  // ----- set-up
  // Whether the condition exchanges physical values with the peer ("none" does not).
  virtual bool Exchanges() const { return true; }
  // Whether the interface nodes' temperatures are prescribed by what is read.
  virtual bool PrescribesTemperature() const { return false; }
  // Whether what is read fixes the temperature level of a stationary
  // problem (a prescribed temperature, or a sink temperature with a coefficient).
  virtual bool AnchorsTemperature() const { return PrescribesTemperature(); }
  // Called once before the coupling starts, when the problem is set up.
  virtual void Prepare(const HeatProblem &) {}

  // ----- a step
  // Takes the values read for the step (one buffer per data, one value per
  // interface node, in the exchanged temperature unit).
  virtual void Take(const std::vector<std::vector<double>> &read) = 0;
  // The prescribed temperature of interface node j (PrescribesTemperature).
  virtual double Temperature(int /*j*/) const { return 0.0; }
  // Adds the condition's load to the right-hand side of the step; returns
  // the heat it makes enter the body [W/m or W].
  virtual double AddLoad(std::vector<double> & /*rhs*/) { return 0.0; }
  // The convective term the condition adds to the step system (none: empty).
  virtual fem::ConvectiveEdges Convection() const { return {}; }

  // ----- after the step (or, with initial, before the first)
  // Fills the buffers of the written data (one value per interface node).
  virtual void Give(const std::vector<double> &u, const HeatProblem &problem, bool initial,
                    std::vector<std::vector<double>> &write) const = 0;
  // The heat that left the body through the interface in the last step [W/m or W].
  virtual double HeatLeaving(const std::vector<double> & /*u*/, const HeatProblem & /*problem*/) const
  {
    return 0.0;
  }
};

// The condition of the type's name on the interface; temperature_offset is
// the exchanged temperature minus the solid's (273.15 for kelvin).
std::unique_ptr<InterfaceCondition> MakeInterfaceCondition(const std::string &name,
                                                           const fem::Mesh &mesh,
                                                           fem::Geometry geometry,
                                                           const CouplingInterface &interface,
                                                           double temperature_offset);
