// Text of a finite double for data formats: the shortest digits that read back to the same
// value, plain for magnitudes in [1e-6, 1e21) (so integral values print as integers) and
// exponent form otherwise (`1e+21`, `1.5e-7`).
#pragma once

#include <string>

namespace tavlo {

// `f` must be finite.
void AppendFiniteFloat(std::string& out, double f);

}  // namespace tavlo
