#pragma once
// The coffee cup of the built-in run, in one place: its files, coupling
// names, run constants, materials and interface line. The run has no
// configuration at run time: these are its values.

namespace run_config {

// Files, relative to the working directory (the case's solid/ directory).
inline constexpr const char *mesh_file = "../generate_mesh/coffee_cup.txt";
inline constexpr const char *subdomain_file = "../generate_mesh/coffee_cup_sd.txt";
inline constexpr const char *initial_temperature_file = "uv_1.txt";

// Coupling with the fluid participant (one serial process).
inline constexpr const char *precice_config_file = "../precice-config.xml";
inline constexpr const char *participant_name = "Solid";
inline constexpr const char *coupling_mesh = "Solid-Mesh";
inline constexpr const char *read_data = "Temperature";
inline constexpr const char *write_data = "Heat-Flux";
inline constexpr int process_index = 0;
inline constexpr int process_count = 1;

// Run constants: seconds and degrees Celsius.
inline constexpr double dt = 1.0;              // step length the matrices are assembled with
inline constexpr double u_amb = 18.0;          // ambient temperature of the convective boundary
inline constexpr double u_coffee = 85.0;       // initial temperature of the coffee
inline constexpr double T_hot = 50.0;          // threshold of a hot coffee element
inline constexpr double hot_share_stop = 60.0; // the run goes on while the hot share is above it
inline constexpr int sd_coffee = 1;            // 0-based subdomain of the coffee (file value 2)

// The materials by 0-based subdomain: 0 wall, 1 coffee, 2 air.
struct CupMaterial {
  double conductivity;              // W/(m K)
  double heat_capacity;             // volumetric, J/(m^3 K)
  double heat_transfer_coefficient; // W/(m^2 K) of an outer boundary beside it; 0: it has none
};
inline constexpr int n_subdomains = 3;
inline constexpr CupMaterial materials[n_subdomains] = {
    {6.0, 2.0e6, 1.0},    // wall
    {0.6, 4.184e6, 0.0},  // coffee, enclosed by wall and air
    {0.026, 1200.0, 1.0}, // air
};

// The coupling interface: the cup's top line, y = 0.105 m, to a tolerance.
inline constexpr double interface_y = 0.105;
inline constexpr double interface_tolerance = 1e-4;

} // namespace run_config
