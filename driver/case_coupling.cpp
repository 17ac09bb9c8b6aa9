#include "case_coupling.h"

#include <fem/input_error.h>
#include "interface_vertices.h"

namespace {

const char *condition_name(InterfaceCondition condition)
{
  switch (condition) {
  case InterfaceCondition::Dirichlet: return "dirichlet";
  case InterfaceCondition::Neumann: return "neumann";
  case InterfaceCondition::Robin: return "robin";
  case InterfaceCondition::None: break;
  }
  return "none";
}

std::unique_ptr<Coupling> make_case_coupling(const CaseDescription &c)
{
  const CouplingSpec &coupling = *c.coupling;
  if (coupling.condition != InterfaceCondition::None && !coupled_through_precice())
    throw InputError(c.file, "/coupling/condition",
                     std::string("the condition \"") + condition_name(coupling.condition) +
                         "\" takes its interface values from a peer through preCICE, and this "
                         "solid-heat was built without preCICE (standalone coupling); build it "
                         "with preCICE or use \"none\"");
  return make_coupling(coupling.participant, coupling.config, 0, 1);
}

} // namespace

CaseCoupling::CaseCoupling(const CaseDescription &description, const Mesh &mesh,
                           const CouplingInterface &interface)
    : _spec(*description.coupling), _interface(interface), _coupling(make_case_coupling(description))
{
  const int dim = _coupling->getMeshDimensions(_spec.mesh);
  _vertex_ids = register_interface_vertices(*_coupling, _spec.mesh, dim, mesh.GetCoords(),
                                            mesh.Ndims(), _interface.nodes);
  register_interface_edges(*_coupling, _spec.mesh, _vertex_ids, _interface.edge_ends);
  const std::size_t n = _interface.nodes.size();
  // A physical condition exchanges one value per vertex; "none" takes what
  // the configuration declares, as the built-in run does.
  const auto buffers = [&](const std::vector<std::string> &names) {
    std::vector<std::vector<double>> result;
    for (const std::string &name : names) {
      const int values = _coupling->getDataDimensions(_spec.mesh, name);
      if (values != 1 && _spec.condition != InterfaceCondition::None)
        throw CouplingError("data \"" + name + "\" on mesh \"" + _spec.mesh + "\" has " +
                            std::to_string(values) +
                            " values per vertex; the interface exchanges scalars (<data:scalar>)");
      result.emplace_back(n * values, 0.0);
    }
    return result;
  };
  _read = buffers(_spec.read);
  _write = buffers(_spec.write);
}

void CaseCoupling::Initialize(const std::vector<double> &u, const HeatProblem &problem)
{
  if (_spec.condition == InterfaceCondition::Robin) _conductance = problem.InterfaceConductance();
  if (_coupling->requiresInitialData()) {
    Fill(u, problem, true);
    WriteBuffers();
  }
  _coupling->initialize();
}

const InterfaceValues &CaseCoupling::Read(double dt)
{
  for (std::size_t k = 0; k < _read.size(); ++k)
    _coupling->readData(_spec.mesh, _spec.read[k], _vertex_ids, dt, _read[k]);
  const auto temperature = [&](const std::vector<double> &exchanged) {
    std::vector<double> solid(exchanged);
    for (double &value : solid) value -= _spec.temperature_offset;
    return solid;
  };
  switch (_spec.condition) {
  case InterfaceCondition::Dirichlet: _values.temperature = temperature(_read[0]); break;
  case InterfaceCondition::Neumann: _values.flux = _read[0]; break;
  case InterfaceCondition::Robin:
    _values.temperature = temperature(_read[0]);
    _values.coefficient = _read[1];
    break;
  case InterfaceCondition::None: break;
  }
  return _values;
}

void CaseCoupling::Fill(const std::vector<double> &u, const HeatProblem &problem, bool initial)
{
  const auto interface_temperature = [&](std::vector<double> &buffer) {
    for (std::size_t j = 0; j < _interface.nodes.size(); ++j)
      buffer[j] = u[_interface.nodes[j]] + _spec.temperature_offset;
  };
  switch (_spec.condition) {
  case InterfaceCondition::Dirichlet:
    // Before the first step no flux has been computed: none flows yet.
    if (initial) std::fill(_write[0].begin(), _write[0].end(), 0.0);
    else _write[0] = problem.InterfaceHeatFlux(u);
    break;
  case InterfaceCondition::Neumann: interface_temperature(_write[0]); break;
  case InterfaceCondition::Robin:
    interface_temperature(_write[0]);
    _write[1] = _conductance;
    break;
  case InterfaceCondition::None: break; // zeros, as the built-in run writes
  }
}

void CaseCoupling::Write(const std::vector<double> &u, const HeatProblem &problem)
{
  Fill(u, problem, false);
  WriteBuffers();
}

void CaseCoupling::WriteBuffers()
{
  for (std::size_t k = 0; k < _write.size(); ++k)
    _coupling->writeData(_spec.mesh, _spec.write[k], _vertex_ids, _write[k]);
}
