#include "run_guarded.h"

#include "run_error.h"

#include <fem/input_error.h>
#include <fem/output_file.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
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
  } catch (const fem::OutputError &error) {
    std::cout.flush();
    std::cerr << "solid-heat: " << error.what() << std::endl;
    return EXIT_FAILURE;
  } catch (const std::runtime_error &error) {
    // CouplingError and precice::Error both derive from std::runtime_error.
    std::cout.flush();
    std::cerr << "coupling failed: " << error.what() << std::endl;
    return EXIT_FAILURE;
  } catch (const std::bad_alloc &) {
    std::cout.flush();
    std::cerr << "solid-heat: out of memory; the run stops" << std::endl;
    return EXIT_FAILURE;
  }
}

int run_at_top(const std::function<int()> &body)
{
  try {
    return run_guarded(body);
  } catch (const std::exception &error) {
    // From a library the program calls (preCICE's mapping throws
    // std::out_of_range on meshes it cannot handle) or a fault of the
    // program itself: a clear failure, not an abort.
    std::cout.flush();
    std::cerr << "solid-heat: failed: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
