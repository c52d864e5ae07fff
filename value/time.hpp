// Instants with nanosecond precision, the UTC offset they were written with and a zone name,
// and the calendar arithmetic the parsers and printers need.
//
// Public header of the value library; value/value.hpp lists the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

struct Time {
  std::int64_t seconds = 0;  // seconds since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;    // 0 … 999,999,999
  std::int32_t offset = 0;   // seconds east of UTC
  std::string zone;          // "UTC", a local zone abbreviation, or empty
  // How a zero offset was written: 'Z', '+' (`+00:00`) or '-' (`-00:00`). RFC 3339 text
  // writes it back the same way; it is not part of the time's identity.
  char zeroOffset = 'Z';

  // Same instant, same offset and same zone name.
  friend bool operator==(const Time& a, const Time& b) noexcept {
    return a.seconds == b.seconds && a.nanos == b.nanos && a.offset == b.offset && a.zone == b.zone;
  }
};

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept;
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) noexcept;
bool IsLeapYear(std::int64_t year) noexcept;
unsigned DaysInMonth(std::int64_t year, unsigned month) noexcept;

// The broken-down wall-clock fields of a Time in its own offset.
struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
  std::int32_t nanos;
};
CivilTime ToCivil(const Time& t) noexcept;

// The zone name of the host's local time zone when it has exactly `offset` at that instant,
// else the empty text.
std::string LocalZoneName(std::int64_t seconds, std::int32_t offset);

// Strict RFC 3339: YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM), upper-case T and Z, valid
// calendar and clock fields (leap second 60 is rejected). A text ending in Z has the zone
// name UTC; a numeric offset takes the local zone's name when it matches (LocalZoneName).
std::optional<Time> ParseRFC3339(std::string_view text);

// RFC 3339 with the offset the time was written with; the fraction only when not zero,
// trailing zeros dropped. A zero offset prints as it was written (Z unless read as
// `+00:00` or `-00:00`).
std::string FormatRFC3339(const Time& t);
void AppendRFC3339(std::string& out, const Time& t);

// The default printed form: `2020-01-01 12:00:00 +0000 UTC`.
void AppendTimeDefault(std::string& out, const Time& t);

}  // namespace tavlo
