/*
 * Fixes at compile time which coupling the program runs. The same macro decides the class that is
 * created and the answer of the query, so the two agree within a build, and callers work with the
 * result through the Coupling interface alone.
 */
#include "coupling_factory.h"

#include "standalone_coupling.h"
#ifdef FEM_HAVE_PRECICE
#include "precice_coupling.h"
#endif


bool coupled_through_precice()
{
#ifdef FEM_HAVE_PRECICE
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Coupling> make_coupling(const std::string &participantName,
                                        const std::string &configurationFileName,
                                        int solverProcessIndex, int solverProcessSize)
{
#ifdef FEM_HAVE_PRECICE
  return std::make_unique<PreciceCoupling>(participantName, configurationFileName, solverProcessIndex,
                                           solverProcessSize);
#else
  return std::make_unique<StandaloneCoupling>(participantName, configurationFileName, solverProcessIndex,
                                              solverProcessSize);
#endif
}
