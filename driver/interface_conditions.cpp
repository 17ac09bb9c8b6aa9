// The interface conditions a case file can name, and the table that makes
// them known.
#include "heat_problem.h"
#include "interface_condition.h"

#include <fem/loads.h>
#include <fem/precondition.h>

#include <algorithm>

namespace {

// What every condition shares: the interface, the body and the unit of the
// exchanged temperatures.
class ConditionBase : public InterfaceCondition
{
public:
  ConditionBase(const fem::Mesh &mesh, fem::Geometry geometry, const CouplingInterface &interface,
                double temperature_offset)
      : _mesh(mesh), _geometry(geometry), _interface(interface), _offset(temperature_offset)
  {
  }

protected:
  // The exchanged temperatures as the solid's.
  std::vector<double> SolidTemperatures(const std::vector<double> &exchanged) const
  {
    FEM_PRECONDITION(static_cast<int>(exchanged.size()) == _interface.Nnodes());
    std::vector<double> solid(exchanged);
    for (double &value : solid) value -= _offset;
    return solid;
  }
  // The interface temperatures of u in the exchanged unit.
  void ExchangedTemperatures(const std::vector<double> &u, std::vector<double> &buffer) const
  {
    for (int j = 0; j < _interface.Nnodes(); ++j) buffer[j] = u[_interface.nodes[j]] + _offset;
  }

  const fem::Mesh &_mesh;
  fem::Geometry _geometry;
  const CouplingInterface &_interface;
  double _offset;
};

// Reads and drops, writes zeros: the built-in run's exchange.
class NoCondition : public ConditionBase
{
public:
  using ConditionBase::ConditionBase;
  bool Exchanges() const override { return false; }
  void Take(const std::vector<std::vector<double>> &) override {}
  void Give(const std::vector<double> &, const HeatProblem &, bool,
            std::vector<std::vector<double>> &) const override
  {
  }
};

// Reads the interface temperature, which fixes the interface nodes; writes
// the heat flux density leaving the body: the reaction of each node's row
// over its share of interface area, which conserves heat exactly.
class DirichletCondition : public ConditionBase
{
public:
  using ConditionBase::ConditionBase;
  bool PrescribesTemperature() const override { return true; }
  void Take(const std::vector<std::vector<double>> &read) override
  {
    _temperature = SolidTemperatures(read[0]);
  }
  double Temperature(int j) const override { return _temperature[j]; }
  void Give(const std::vector<double> &u, const HeatProblem &problem, bool initial,
            std::vector<std::vector<double>> &write) const override
  {
    // Before the first step no flux has been computed: none flows yet.
    if (initial) std::fill(write[0].begin(), write[0].end(), 0.0);
    else write[0] = HeatFluxLeaving(u, problem);
  }
  double HeatLeaving(const std::vector<double> &u, const HeatProblem &problem) const override
  {
    const std::vector<double> flux = HeatFluxLeaving(u, problem);
    double heat = 0.0;
    for (std::size_t j = 0; j < flux.size(); ++j) heat += flux[j] * _interface.node_share[j];
    return heat;
  }

private:
  std::vector<double> HeatFluxLeaving(const std::vector<double> &u, const HeatProblem &problem) const
  {
    // The reaction is the heat entering at the node; what leaves is its negative.
    std::vector<double> flux = problem.InterfaceReactions(u);
    for (std::size_t j = 0; j < flux.size(); ++j) flux[j] = -flux[j] / _interface.node_share[j];
    return flux;
  }

  std::vector<double> _temperature;
};

// Reads the heat flux density entering the body, a nodal load; writes the
// interface temperature.
class NeumannCondition : public ConditionBase
{
public:
  using ConditionBase::ConditionBase;
  void Take(const std::vector<std::vector<double>> &read) override
  {
    FEM_PRECONDITION(static_cast<int>(read[0].size()) == _interface.Nnodes());
    _flux = read[0];
  }
  double AddLoad(std::vector<double> &rhs) override
  {
    // The flux a Dirichlet side writes is its reaction over the node's share
    // of interface area; taking it back the same way, node by node, makes
    // the two sides together the undivided problem's equations.
    _applied = 0.0;
    for (int j = 0; j < _interface.Nnodes(); ++j) {
      const double heat = _flux[j] * _interface.node_share[j];
      rhs[_interface.nodes[j]] += heat;
      _applied += heat;
    }
    return _applied;
  }
  void Give(const std::vector<double> &u, const HeatProblem &, bool,
            std::vector<std::vector<double>> &write) const override
  {
    ExchangedTemperatures(u, write[0]);
  }
  double HeatLeaving(const std::vector<double> &, const HeatProblem &) const override
  {
    return -_applied;
  }

private:
  std::vector<double> _flux;
  double _applied = 0.0;
};

// Reads a sink temperature and a heat-transfer coefficient, a convective
// boundary h (T_sink - u) with h the mean of its end nodes' values on each
// edge and T_sink linear along it; writes its own interface temperature and,
// as its coefficient, the conductance k/delta of the solid beside each node.
class RobinCondition : public ConditionBase
{
public:
  using ConditionBase::ConditionBase;
  bool AnchorsTemperature() const override { return true; }
  void Prepare(const HeatProblem &problem) override { _conductance = problem.InterfaceConductance(); }
  void Take(const std::vector<std::vector<double>> &read) override
  {
    _sink = SolidTemperatures(read[0]);
    FEM_PRECONDITION(static_cast<int>(read[1].size()) == _interface.Nnodes());
    _edges.nodes = _interface.edge_nodes;
    _edges.coefficient.resize(_interface.Nedges());
    for (int k = 0; k < _interface.Nedges(); ++k)
      _edges.coefficient[k] = 0.5 * (read[1][_interface.edge_ends[2 * k]] +
                                     read[1][_interface.edge_ends[2 * k + 1]]);
  }
  fem::ConvectiveEdges Convection() const override { return _edges; }
  double AddLoad(std::vector<double> &rhs) override
  {
    std::vector<double> end_values(2 * _interface.Nedges());
    _applied = 0.0;
    for (int k = 0; k < _interface.Nedges(); ++k) {
      const int pb = _interface.edge_ends[2 * k], pc = _interface.edge_ends[2 * k + 1];
      end_values[2 * k] = _sink[pb];
      end_values[2 * k + 1] = _sink[pc];
      _applied += _edges.coefficient[k] * (_interface.end_share[2 * k] * _sink[pb] +
                                           _interface.end_share[2 * k + 1] * _sink[pc]);
    }
    fem::AddEdgeLoad(_mesh, _geometry, _edges.nodes, _edges.coefficient, end_values, rhs);
    return _applied;
  }
  void Give(const std::vector<double> &u, const HeatProblem &, bool,
            std::vector<std::vector<double>> &write) const override
  {
    ExchangedTemperatures(u, write[0]);
    write[1] = _conductance;
  }
  double HeatLeaving(const std::vector<double> &u, const HeatProblem &) const override
  {
    // The convective loss, exact for linear u along each edge, less the applied load.
    double loss = 0.0;
    for (int k = 0; k < _interface.Nedges(); ++k)
      loss += _edges.coefficient[k] *
              (_interface.end_share[2 * k] * u[_interface.nodes[_interface.edge_ends[2 * k]]] +
               _interface.end_share[2 * k + 1] * u[_interface.nodes[_interface.edge_ends[2 * k + 1]]]);
    return loss - _applied;
  }

private:
  std::vector<double> _sink;
  fem::ConvectiveEdges _edges;
  std::vector<double> _conductance;
  double _applied = 0.0;
};

// ------------------------------------------------------------------- table

using Maker = std::unique_ptr<InterfaceCondition> (*)(const fem::Mesh &, fem::Geometry,
                                                      const CouplingInterface &, double);

template <class Condition>
std::unique_ptr<InterfaceCondition> make(const fem::Mesh &mesh, fem::Geometry geometry,
                                         const CouplingInterface &interface, double offset)
{
  return std::make_unique<Condition>(mesh, geometry, interface, offset);
}

struct Entry {
  InterfaceConditionType type;
  Maker maker;
};

// Default data names: those of the cup case and of preCICE's OpenFOAM adapter.
const std::vector<Entry> &entries()
{
  static const std::vector<Entry> table = {
      {{"dirichlet", {"Temperature"}, {"Heat-Flux"}}, make<DirichletCondition>},
      {{"neumann", {"Heat-Flux"}, {"Temperature"}}, make<NeumannCondition>},
      {{"robin",
        {"Sink-Temperature-Fluid", "Heat-Transfer-Coefficient-Fluid"},
        {"Sink-Temperature-Solid", "Heat-Transfer-Coefficient-Solid"}},
       make<RobinCondition>},
      {{"none", {"Temperature"}, {"Heat-Flux"}}, make<NoCondition>},
  };
  return table;
}

} // namespace

const std::vector<InterfaceConditionType> &InterfaceConditionTypes()
{
  static const std::vector<InterfaceConditionType> types = [] {
    std::vector<InterfaceConditionType> list;
    for (const Entry &entry : entries()) list.push_back(entry.type);
    return list;
  }();
  return types;
}

const InterfaceConditionType *FindInterfaceConditionType(const std::string &name)
{
  for (const InterfaceConditionType &type : InterfaceConditionTypes())
    if (type.name == name) return &type;
  return nullptr;
}

std::unique_ptr<InterfaceCondition> MakeInterfaceCondition(const std::string &name,
                                                           const fem::Mesh &mesh,
                                                           fem::Geometry geometry,
                                                           const CouplingInterface &interface,
                                                           double temperature_offset)
{
  for (const Entry &entry : entries())
    if (entry.type.name == name) return entry.maker(mesh, geometry, interface, temperature_offset);
  const bool known_condition = false;
  FEM_PRECONDITION(known_condition);
}
