#pragma once
// Fixed inputs, coupling names and run constants of the solid participant.
// The run has no configuration at run time: these are its values.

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

} // namespace run_config
