// The views of a Value that the expression language's operators need: a number, a text, a
// truth value, a timestamp, a list, and equality. Only toNumber can fail; every other
// conversion always gives an answer.
//
// Lazy values: a Function without parameters whose one result is a boolean, a number or a
// text stands for what it returns. Each conversion says whether it calls one.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kesso/error.hpp"
#include "kesso/expr.hpp"
#include "value/value.hpp"

namespace kesso {

// Number: Int, Uint, Float, or a lazy number.
bool isNumber(const tavlo::Value& v) noexcept;
// Text-like: String, Bytes, or a lazy text.
bool isString(const tavlo::Value& v) noexcept;
// List-like: a List (Bytes never is).
bool isSlice(const tavlo::Value& v) noexcept;
// A lazy value whose result is a boolean.
bool isLazyBool(const tavlo::Value& v) noexcept;

// Calls a lazy value: its one result, or the host's failure message. Not for other values.
std::expected<tavlo::Value, std::string> callLazy(const tavlo::Value& v);

struct [[nodiscard]] NumberResult {
  double value = 0;
  Error err;
};

// The value as a 64-bit float; calls a lazy number. Anything else fails with "unable to
// convert to number: %v" at `ast`. A lazy number whose function fails reports that failure
// at `ast`.
NumberResult toNumber(const Node& ast, const tavlo::Value& v);

// String: itself; Bytes: the bytes as text; a lazy text: called; anything else: its default
// printed form.
std::string toString(const tavlo::Value& v);
// The same, without copying when `v` already holds text: the result refers into `v` or into
// `scratch`.
std::string_view toStringView(const tavlo::Value& v, std::string& scratch);

// The truth value used by and, or, not and where. Never calls lazy values.
bool toBool(const tavlo::Value& v) noexcept;

// 0001-01-01T00:00:00Z, the answer of toTime for "not a timestamp".
tavlo::Time zeroTime();
bool isZeroTime(const tavlo::Time& t) noexcept;

// Reads toString(v) as an RFC 3339 timestamp, the same without a zone (UTC), or a date
// alone (midnight UTC); the zero timestamp when none of them fits.
tavlo::Time toTime(const tavlo::Value& v);

// The canonical form equality compares: integers as Float, Bytes as String, lazy values
// called (a lazy value whose function fails stays as it is).
tavlo::Value normalize(const tavlo::Value& v);

// Equality of the expression language: numbers by value whatever their kind, Bytes equal to
// the same String, lists item by item, maps entry by entry (a Map never equals an AnyMap).
// Structures nested deeper than tavlo::kMaxNestingDepth compare as unequal.
bool deepEqual(const tavlo::Value& left, const tavlo::Value& right);
// deepEqual `depth` levels into a comparison (the counter of the walk's NestingLevel).
bool recursiveDeepEqual(const tavlo::Value& left, const tavlo::Value& right, std::size_t& depth);

// ---- Code points ----

std::size_t stringLength(std::string_view v) noexcept;

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
};
// Byte offsets of the code points startIdx … endIdx-1, clipped to the text; a negative
// start counts as 0 and an end before the start gives an empty range.
ByteRange runeRangeToByteOffsets(std::string_view v, std::int64_t startIdx,
                                 std::int64_t endIdx) noexcept;
// The one code point at idx.
std::string_view stringIndex(std::string_view v, std::int64_t idx) noexcept;
// The code points start … end, both included.
std::string_view stringSlice(std::string_view v, std::int64_t start, std::int64_t end) noexcept;

// ---- List views: each is empty (nullopt / false) for a value that is not list-like ----

std::optional<std::size_t> sliceLen(const tavlo::Value& v) noexcept;
// idx must be a valid position.
std::optional<tavlo::Value> sliceItem(const tavlo::Value& v, std::size_t idx);
// A new List of the items start … end, both included; needs 0 <= start <= end+1 <= length.
std::optional<tavlo::Value> sliceRange(const tavlo::Value& v, std::int64_t start, std::int64_t end);
bool appendSliceItems(tavlo::List& dst, const tavlo::Value& v);
// A new List with the items of left, then those of right; both must be list-like.
std::optional<tavlo::Value> concatSlices(const tavlo::Value& left, const tavlo::Value& right);
// What a list-like `v` takes as an expression's value, as kMaxExpressionValueBytes counts it:
// its items and the texts and bytes among them.
std::size_t sliceBytes(const tavlo::Value& v);
// The message of a value past kMaxExpressionValueBytes.
std::string valueTooLarge();
// Calls yield with each item until it returns false.
bool iterateSlice(const tavlo::Value& v, const std::function<bool(const tavlo::Value&)>& yield);

// ---- Integers from floats ----

// Truncates toward zero. NaN gives 0, and values beyond the 64-bit range saturate at the
// nearest representable end, so that no conversion is ever undefined.
std::int64_t truncToInt64(double f) noexcept;
std::uint64_t truncToUint64(double f) noexcept;

}  // namespace kesso
