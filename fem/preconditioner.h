#pragma once
// The interface of preconditioners, which the iterative solvers take as a
// parameter (solvers.h holds the library's own).
#include "getmatrix.h"

#include <string>
#include <vector>

namespace fem {

// z = B r for an approximate inverse B of the operator.
class Preconditioner
{
public:
  virtual ~Preconditioner() = default;
  // Prepares B for K (called again whenever K's values change).
  virtual void SetOperator(const CRS_Matrix &K) = 0;
  // z := B r; collective.
  virtual void Apply(const std::vector<double> &r, std::vector<double> &z) const = 0;
  // What the preconditioner is, for reports ("diagonal", "multigrid").
  virtual std::string Name() const = 0;
};

} // namespace fem
