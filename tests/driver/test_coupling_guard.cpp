/*
 * Checks how run_guarded turns the end of a callable into a process status. A returned value
 * passes through unchanged, a coupling failure becomes one "coupling failed: " line on stderr plus
 * EXIT_FAILURE, and a std::logic_error travels on to the caller.
 */
#include "coupling_factory.h"
#include "run_guarded.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// Stands for precice::Error, which derives from std::runtime_error as well.
class LibraryError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

TEST(RunGuarded, ReturnsTheStatusOfTheBody)
{
  EXPECT_EQ(run_guarded([] { return 0; }), 0);
  EXPECT_EQ(run_guarded([] { return 3; }), 3);
}

TEST(RunGuarded, CouplingFailuresArePrintedAndGiveFailureStatus)
{
  // The unary plus turns each captureless lambda into a plain function pointer. Two closures have
  // two distinct types, from which the braced list could not deduce one element type.
  for (auto body : {+[]() -> int { throw CouplingError("advance() cannot be called after finalize()."); },
                    +[]() -> int { throw LibraryError("advance() cannot be called after finalize()."); }}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_guarded(body), EXIT_FAILURE);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "coupling failed: advance() cannot be called after finalize().\n");
  }
}

TEST(RunGuarded, FaultsOutsideTheCouplingAreNotTakenForCouplingFailures)
{
  EXPECT_THROW(run_guarded([]() -> int { throw std::logic_error("bug"); }), std::logic_error);
}

TEST(RunGuarded, ConfigurationMissingAtConstructionEndsTheProgramWithFailure)
{
  // Whichever coupling this build makes, preCICE or standalone.
  EXPECT_EXIT(std::exit(run_guarded([] {
                // The exit happens in the child process of the death test; if nothing were thrown
                // here, the child would leave with EXIT_SUCCESS and the test would fail.
                make_coupling("Solid", "no-such-dir/precice-config.xml", 0, 1);
                return EXIT_SUCCESS;
              })),
              ::testing::ExitedWithCode(EXIT_FAILURE), "coupling failed: ");
}

} // namespace
