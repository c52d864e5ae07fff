// The default printed form of a Value: what messages print for %v, what traces show, and the
// text a converted map key becomes.
//
// Public header of the value library; value/value.hpp lists the others.
#pragma once

#include <string>

#include "value/value.hpp"

namespace tavlo {

std::string ToString(const Value& v);
void AppendPrinted(std::string& out, const Value& v);

// Shortest decimal text that reads back to the same double: plain form for decimal exponents
// -4 … 5, exponent form (`1e+06`, `1.5e-07`) otherwise; `NaN`, `+Inf`, `-Inf`.
void AppendFloat(std::string& out, double f);
std::string FormatFloat(double f);

}  // namespace tavlo
