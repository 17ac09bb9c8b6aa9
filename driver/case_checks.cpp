#include "case_checks.h"

#include <fem/input_error.h>

void RequireCouplingInterface(const CaseDescription &c, const BoundaryLayout &layout,
                              const CouplingInterface &interface)
{
  if (!c.coupling || !interface.nodes.empty()) return;
  for (std::size_t k = 0; k < c.boundary.size(); ++k) {
    if (c.boundary[k].type != BoundaryType::Coupling) continue;
    throw InputError(c.file, c.boundary[k].key,
                     "the coupling interface is empty: the entries of type \"coupling\" apply "
                     "to no outer edge (" + std::to_string(layout.Nedges()) +
                         " outer edges, none selected, or earlier entries take them)");
  }
}
