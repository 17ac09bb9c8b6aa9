#include "run_guarded.h"

#include "run_error.h"
#include <fem/input_error.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

int run_guarded(const std::function<int()> &body)
{
  try {
    return body();
  } catch (const InputError &error) {
    std::cout.flush();
    std::cerr << error.what() << std::endl;
    return EXIT_FAILURE;
  } catch (const RunError &error) {
    std::cout.flush();
    std::cerr << "solid-heat: " << error.what() << std::endl;
    return EXIT_FAILURE;
  } catch (const std::runtime_error &error) {
    // CouplingError and precice::Error both derive from std::runtime_error.
    std::cout.flush();
    std::cerr << "coupling failed: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
