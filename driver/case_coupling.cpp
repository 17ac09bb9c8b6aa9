/*
 * Exchanges values between the heat solve and a peer, vertex by vertex along the interface.
 * Construction creates the participant, registers vertices and edges and sizes one buffer per data
 * name. Initialize then starts the coupling, and in each step Read and Write carry values between
 * these buffers and the interface condition. Data names and buffers are matched by index, so both
 * lists must keep their order after construction.
 */
#include "case_coupling.h"

#include "coupling_factory.h"
#include "interface_vertices.h"

#include <fem/input_error.h>

namespace {

std::unique_ptr<Coupling> make_case_coupling(const CaseDescription &c, const InterfaceCondition &condition)
{
  const CouplingSettings &coupling = *c.coupling;
  if (condition.Exchanges() && !coupled_through_precice())
    throw fem::InputError(c.file, "/coupling/condition",
                          "the condition \"" + coupling.condition +
                              "\" takes its interface values from a peer through preCICE, and this "
                              "solid-heat was built without preCICE (standalone coupling); build it "
                              "with preCICE or use \"none\"");
  return make_coupling(coupling.participant, coupling.config, 0, 1);
}

} // namespace

// Keeps references to the settings inside description, to interface and to condition, so all three
// must outlive this object. description.coupling must hold a value.
CaseCoupling::CaseCoupling(const CaseDescription &description, const fem::Mesh &mesh,
                           const CouplingInterface &interface, InterfaceCondition &condition)
    : _settings(*description.coupling), _interface(interface), _condition(condition),
      _coupling(make_case_coupling(description, condition))
{
  const int dim = _coupling->getMeshDimensions(_settings.mesh);
  _vertex_ids = register_interface_vertices(*_coupling, _settings.mesh, dim, mesh.GetCoords(),
                                            mesh.Ndims(), _interface.nodes);
  // Edges are given through the vertex ids, so the vertices have to be registered first.
  register_interface_edges(*_coupling, _settings.mesh, _vertex_ids, _interface.edge_ends);
  const std::size_t n = _interface.nodes.size();
  // A physical condition exchanges one value per vertex; "none" takes what
  // the configuration declares, as the built-in run does.
  const auto buffers = [&](const std::vector<std::string> &names) {
    std::vector<std::vector<double>> result;
    for (const std::string &name : names) {
      const int values = _coupling->getDataDimensions(_settings.mesh, name);
      if (values != 1 && _condition.Exchanges())
        throw CouplingError("data \"" + name + "\" on mesh \"" + _settings.mesh + "\" has " +
                            std::to_string(values) +
                            " values per vertex; the interface exchanges scalars (<data:scalar>)");
      // For example, 5 interface nodes with 2 values each give one buffer of 10 zeros.
      result.emplace_back(n * values, 0.0);
    }
    return result;
  };
  _read = buffers(_settings.read);
  _write = buffers(_settings.write);
}

void CaseCoupling::Initialize(const std::vector<double> &u, const HeatProblem &problem)
{
  // Prepare comes before the first Give. preCICE accepts initial data only before initialize(), so
  // the buffers are filled and written ahead of that call.
  _condition.Prepare(problem);
  if (_coupling->requiresInitialData()) {
    _condition.Give(u, problem, true, _write);
    WriteBuffers();
  }
  _coupling->initialize();
}

void CaseCoupling::Read(double dt)
{
  for (std::size_t k = 0; k < _read.size(); ++k)
    _coupling->readData(_settings.mesh, _settings.read[k], _vertex_ids, dt, _read[k]);
  // The condition takes the whole set at once, so every buffer is filled before this call.
  _condition.Take(_read);
}

void CaseCoupling::Write(const std::vector<double> &u, const HeatProblem &problem)
{
  _condition.Give(u, problem, false, _write);
  WriteBuffers();
}

void CaseCoupling::WriteBuffers()
{
  for (std::size_t k = 0; k < _write.size(); ++k)
    _coupling->writeData(_settings.mesh, _settings.write[k], _vertex_ids, _write[k]);
}
