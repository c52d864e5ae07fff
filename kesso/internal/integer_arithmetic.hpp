// Arithmetic and ordering of two integers (Int or Uint values) without going through
// doubles, so that results stay exact: `a + 1` on 2**62 is 2**62 + 1, and `price * qty` on
// ints is an Int. Where the exact result does not fit an Int (64-bit signed), the caller
// computes the Float as for any other number. Both the interpreter and the flat program
// use these, so they agree.
#pragma once

#include <optional>

#include "kesso/expr.hpp"
#include "value/value.hpp"

namespace kesso {

// Whether `v` is an Int or a Uint (not a lazy number).
inline bool isInteger(const tavlo::Value& v) noexcept { return v.isInt() || v.isUint(); }

// `l op r` for +, -, *, % and ** on two integers, as an Int, when it is an integer that
// fits one; nullopt for any other operator or operand, a result out of the Int range, a
// negative power, and a remainder by zero (the caller reports that).
std::optional<tavlo::Value> integerArithmetic(NodeType op, const tavlo::Value& l,
                                              const tavlo::Value& r) noexcept;

// The sign `-v` (or `+v`) of an integer as an Int; nullopt where it does not fit.
std::optional<tavlo::Value> integerSign(bool negate, const tavlo::Value& v) noexcept;

// -1, 0 or 1 as l is below, equal to or above r, for two integers; nullopt otherwise.
std::optional<int> compareIntegers(const tavlo::Value& l, const tavlo::Value& r) noexcept;

}  // namespace kesso
