// The library's fixed-name routines that belong to the coffee cup: its
// material table, the assembly with it and its coupling interface. Their
// declarations stay where callers have always found them (fem/getmatrix.h,
// fem/geom.h); their numbers come from run_config.h.
#include "run_config.h"

#include <fem/geom.h>
#include <fem/getmatrix.h>
#include <fem/precondition.h>

#include <vector>

namespace fem {

namespace {

bool in_table(int sd) { return 0 <= sd && sd < run_config::n_subdomains; }

// A column of the table, by subdomain.
template <class Column> std::vector<double> table_column(Column column)
{
  std::vector<double> values;
  for (const run_config::CupMaterial &material : run_config::materials)
    values.push_back(material.*column);
  return values;
}

} // namespace

double FEM_Matrix::ThermalConductivity(int sd)
{
  FEM_PRECONDITION(in_table(sd) && "BAD subdomain");
  return run_config::materials[sd].conductivity;
}

double FEM_Matrix::VolumetricHeatCapacity(int sd)
{
  FEM_PRECONDITION(in_table(sd) && "BAD subdomain");
  return run_config::materials[sd].heat_capacity;
}

double FEM_Matrix::Heat_transfer_coefficient(int sd)
{
  // The coffee has no outer boundary.
  FEM_PRECONDITION(in_table(sd) && run_config::materials[sd].heat_transfer_coefficient > 0.0 &&
                   "BAD subdomain");
  return run_config::materials[sd].heat_transfer_coefficient;
}

void FEM_Matrix::CalculateLaplace_mult(std::vector<double> &f)
{
  CalculateLaplace_mult(f, table_column(&run_config::CupMaterial::conductivity));
}

void FEM_Matrix::AddMass_mult(std::vector<double> &f, double factor)
{
  AddMass_mult(f, factor, table_column(&run_config::CupMaterial::heat_capacity));
}

void FEM_Matrix::ApplyRobinBC_mult(std::vector<double> &f, double u_amb)
{
  ApplyRobinBC_mult(f, u_amb, Heat_transfer_coefficient);
}

std::vector<int> Mesh::TopNodes() const
{
  return BoundaryNodesOnLine(run_config::interface_y, run_config::interface_tolerance);
}

} // namespace fem
