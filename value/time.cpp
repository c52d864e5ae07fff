/*
 * Converts between instants, held as UTC seconds since 1970 plus an offset, and calendar fields,
 * and reads and writes them as text. Parsing checks the fields, turns the written date and time
 * into seconds and subtracts the offset; printing goes the other way through ToCivil, which adds
 * the offset before it splits off the date. Both rest on DaysFromCivil and CivilFromDays, inverse
 * calculations that start the year on 1 March. The Append functions add to the end of the caller's
 * string.
 */
#include "value/time.hpp"

#include <ctime>

namespace tavlo {

// Howard Hinnant's civil-date algorithms: exact over the whole int64 day range we use.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // January and February count as the last months of the year before, so a leap day ends its year
  // and shifts no later month.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is first lowered by 399: year -1 gives era
  // -1 and yoe 399, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Leap days come out before the division by 365. The last term acts on an era's final day alone:
  // doe 146096 gives 145999 / 365 = 399, but would give 400 without it.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

bool IsLeapYear(std::int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) noexcept {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Tested before the table is indexed; with 0 returned, no day from 1 up fits a bad month.
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

CivilTime ToCivil(const Time& t) noexcept {
  // Whole days of the instant and of the offset apart, so that no sum or negation overflows
  // at the ends of the int64 range.
  std::int64_t days = t.seconds / 86400;
  std::int64_t rem = t.seconds % 86400 + t.offset;
  days += rem / 86400;
  rem %= 86400;
  // A negative remainder borrows a day: seconds -1 at offset 0 becomes rem 86399 on day -1,
  // 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  CivilTime c{};
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<unsigned>(rem / 3600);
  c.minute = static_cast<unsigned>(rem / 60 % 60);
  c.second = static_cast<unsigned>(rem % 60);
  c.nanos = t.nanos;
  return c;
}

std::string LocalZoneName(std::int64_t seconds, std::int32_t offset) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return {};
  if (tm.tm_gmtoff != offset || tm.tm_zone == nullptr) return {};
  return tm.tm_zone;
}

namespace {

// Reads exactly `n` digits; `out` is written only on success.
bool digits(std::string_view s, std::size_t at, std::size_t n, unsigned& out) {
  if (at + n > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + unsigned(s[i] - '0');
  }
  out = v;
  return true;
}

void append2(std::string& out, unsigned v) {
  out.push_back(char('0' + v / 10 % 10));
  out.push_back(char('0' + v % 10));
}

void appendYear(std::string& out, std::int64_t y) {
  if (y < 0) {
    out.push_back('-');
    y = -y;
  }
  std::string d = std::to_string(y);
  if (d.size() < 4) out.append(4 - d.size(), '0');
  out += d;
}

void appendFraction(std::string& out, std::int32_t nanos) {
  if (nanos == 0) return;
  char buf[9];
  // Filled from the right to keep leading zeros: 50000000 becomes 050000000 and prints as .05.
  for (int i = 8; i >= 0; --i) {
    buf[i] = char('0' + nanos % 10);
    nanos /= 10;
  }
  int n = 9;
  while (n > 0 && buf[n - 1] == '0') --n;
  out.push_back('.');
  out.append(buf, std::size_t(n));
}

}  // namespace

std::optional<Time> ParseRFC3339(std::string_view s) {
  unsigned year, month, day, hour, minute, second;
  // The length test must precede s[4]: 19 characters of date and time plus at least one for the
  // zone make all the fixed positions readable.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  std::size_t i = 19;
  std::int32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t start = i;
    std::int64_t scale = 100000000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // From the tenth digit on, scale is 0, so further digits are accepted but cut off, not
      // rounded.
      if (scale > 0) nanos += std::int32_t((s[i] - '0') * scale);
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  Time t;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
    t.zone = "UTC";
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    const bool neg = s[i] == '-';
    unsigned oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    t.offset = std::int32_t(oh * 3600 + om * 60) * (neg ? -1 : 1);
    if (t.offset == 0) t.zeroOffset = neg ? '-' : '+';
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // The fields are local time, so a positive offset is subtracted: 01:00 at +02:00 is 23:00 UTC
  // the day before.
  t.seconds =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - t.offset;
  t.nanos = nanos;
  // Needs t.seconds, since a local zone's offset can change with the date.
  if (t.zone.empty()) t.zone = LocalZoneName(t.seconds, t.offset);
  return t;
}

namespace {

// The date and the time of day with its fraction, the two joined by `separator`.
void appendDateTime(std::string& out, const Time& t, char separator) {
  const CivilTime c = ToCivil(t);
  appendYear(out, c.year);
  out.push_back('-');
  append2(out, c.month);
  out.push_back('-');
  append2(out, c.day);
  out.push_back(separator);
  append2(out, c.hour);
  out.push_back(':');
  append2(out, c.minute);
  out.push_back(':');
  append2(out, c.second);
  appendFraction(out, c.nanos);
}

// The offset as a sign, hours and minutes, with `colon` between the two.
void appendOffset(std::string& out, std::int32_t off, bool colon) {
  out.push_back(off < 0 ? '-' : '+');
  if (off < 0) off = -off;
  append2(out, unsigned(off / 3600));
  if (colon) out.push_back(':');
  append2(out, unsigned(off / 60 % 60));
}

}  // namespace

void AppendRFC3339(std::string& out, const Time& t) {
  appendDateTime(out, t, 'T');
  // appendOffset writes a plus for zero, so -00:00 is spelled out here; a nonzero offset ignores
  // zeroOffset.
  if (t.offset == 0 && t.zeroOffset == '-')
    out += "-00:00";
  else if (t.offset == 0 && t.zeroOffset != '+')
    out.push_back('Z');
  else
    appendOffset(out, t.offset, true);
}

std::string FormatRFC3339(const Time& t) {
  std::string out;
  AppendRFC3339(out, t);
  return out;
}

void AppendTimeDefault(std::string& out, const Time& t) {
  appendDateTime(out, t, ' ');
  // Built separately because it also stands in for an empty zone name, as in `+0200 +0200`.
  std::string offset;
  appendOffset(offset, t.offset, false);
  out.push_back(' ');
  out += offset;
  out.push_back(' ');
  out += t.zone.empty() ? offset : t.zone;
}

}  // namespace tavlo
