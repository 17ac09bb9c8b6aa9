// The plug-in is loaded into Debian's OpenFOAM, built with 32-bit labels and
// double precision. Wrong -DWM_LABEL_SIZE or precision defines still compile
// the plug-in's trivial code, so they are caught here instead of at run time.

#include "label.H"
#include "scalar.H"

#include <type_traits>

static_assert(sizeof(Foam::label) == 4, "Foam::label must be 32 bits (-DWM_LABEL_SIZE=32)");
static_assert(std::is_same<Foam::scalar, double>::value, "Foam::scalar must be double (-DWM_DP)");
