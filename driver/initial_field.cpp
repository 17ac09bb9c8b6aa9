#include "initial_field.h"

#include <fstream>

void read_initial_field(const char *file_name, std::vector<double> &u)
{
  std::ifstream in(file_name);
  for (double &entry : u) {
    double value;
    if (!(in >> value)) return;
    entry = value;
  }
}
