// ISO 8601 text of date-time values (declared in OpenApiUtils.h).
//
// Internally a date-time is a count of milliseconds since 1899-12-30 00:00 on a linear scale,
// so dates before 1899-12-30 combine with a time of day and a zone offset like any other.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/Exception.h"
#include "rest/OpenApiUtils.h"

namespace {

using namespace std::chrono;

constexpr int64_t kMsPerDay = 86400000;
constexpr sys_days kDayZero = sys_days{year{1899} / December / 30};
constexpr int64_t kUnixEpochMs = int64_t{25569} * kMsPerDay;  // 1970-01-01
// Far beyond the years 1 to 9999, yet within the years the calendar types represent.
constexpr double kMaxMagnitude = 1e7;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The whole part counts days (back from day zero when negative); the fraction is the time
// of that day whatever the sign.
int64_t ToMs(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxMagnitude) {
    throw EConvertError("Invalid date-time value");
  }
  const double whole = std::trunc(value);
  return static_cast<int64_t>(whole) * kMsPerDay +
         std::llround(std::fabs(value - whole) * kMsPerDay);
}

double FromMs(int64_t ms) {
  const int64_t day = FloorDiv(ms, kMsPerDay);
  const double time = static_cast<double>(ms - day * kMsPerDay) / kMsPerDay;
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

struct TDateTimeParts {
  int Year, Month, Day, Hour, Minute, Second, MilliSecond;
};

TDateTimeParts Decompose(int64_t ms) {
  const int64_t day = FloorDiv(ms, kMsPerDay);
  int64_t time = ms - day * kMsPerDay;
  const year_month_day date{kDayZero + days{day}};
  TDateTimeParts parts{};
  parts.Year = static_cast<int>(date.year());
  parts.Month = static_cast<int>(static_cast<unsigned>(date.month()));
  parts.Day = static_cast<int>(static_cast<unsigned>(date.day()));
  parts.MilliSecond = static_cast<int>(time % 1000);
  time /= 1000;
  parts.Second = static_cast<int>(time % 60);
  time /= 60;
  parts.Minute = static_cast<int>(time % 60);
  parts.Hour = static_cast<int>(time / 60);
  return parts;
}

// Offset of local time from UTC, in seconds, in force at the given local time.
long OffsetAtLocalTime(int64_t localMs) {
  const TDateTimeParts parts = Decompose(localMs);
  std::tm local{};
  local.tm_year = parts.Year - 1900;
  local.tm_mon = parts.Month - 1;
  local.tm_mday = parts.Day;
  local.tm_hour = parts.Hour;
  local.tm_min = parts.Minute;
  local.tm_sec = parts.Second;
  local.tm_isdst = -1;
  std::mktime(&local);  // fills tm_gmtoff; leaves it 0 when the time cannot be represented
  return local.tm_gmtoff;
}

// Offset of local time from UTC, in seconds, in force at the given UTC time.
long OffsetAtUtcTime(int64_t utcMs) {
  const std::time_t seconds = static_cast<std::time_t>(FloorDiv(utcMs - kUnixEpochMs, 1000));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

int64_t LocalToUtcMs(int64_t ms) { return ms - int64_t{OffsetAtLocalTime(ms)} * 1000; }
int64_t UtcToLocalMs(int64_t ms) { return ms + int64_t{OffsetAtUtcTime(ms)} * 1000; }

// The zone a time text names: offset hours and minutes, both negative for "-".
struct TTimeZoneInfo {
  int32_t Hours = 0;
  int32_t Minutes = 0;
  bool HasZone = false;
};

// Reads one part of an ISO text; the part ends at its last character or at a NUL.
class TIsoCursor {
 public:
  explicit TIsoCursor(std::string_view part) : FText(part.substr(0, part.find('\0'))) {}

  bool AtEnd() const { return FPos >= FText.size(); }
  bool AtZoneOrEnd() const { return AtEnd() || Peek() == 'Z' || Peek() == '+' || Peek() == '-'; }
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
  bool PeekDigit() const { return Peek() >= '0' && Peek() <= '9'; }
  void Next() { ++FPos; }

  bool Skip(char c) {
    if (AtEnd() || FText[FPos] != c) return false;
    ++FPos;
    return true;
  }

  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!PeekDigit()) return false;
      value = value * 10 + (Peek() - '0');
      Next();
    }
    return true;
  }

 private:
  std::string_view FText;
  std::size_t FPos = 0;
};

bool ParseDate(std::string_view part, int64_t& ms) {
  TIsoCursor cursor(part);
  int y = 0, m = 0, d = 0;
  if (!cursor.Digits(4, y)) return false;
  const bool hyphens = cursor.Skip('-');
  if (!cursor.Digits(2, m)) return false;
  if (cursor.Skip('-') != hyphens) return false;
  if (!cursor.Digits(2, d) || !cursor.AtEnd()) return false;
  if (y < 1 || m < 1 || m > 12) return false;
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return false;
  ms = (sys_days{date} - kDayZero).count() * kMsPerDay;
  return true;
}

bool ParseZone(TIsoCursor& cursor, TTimeZoneInfo& zone) {
  if (cursor.AtEnd()) return true;
  if (cursor.Skip('Z')) {
    zone.HasZone = true;
    return cursor.AtEnd();
  }
  const bool negative = cursor.Peek() == '-';
  if (!cursor.Skip('+') && !cursor.Skip('-')) return false;
  int hours = 0, minutes = 0;
  if (!cursor.Digits(2, hours)) return false;
  cursor.Skip(':');
  if (!cursor.Digits(2, minutes) || !cursor.AtEnd()) return false;
  zone.Hours = negative ? -hours : hours;
  zone.Minutes = negative ? -minutes : minutes;
  zone.HasZone = true;
  return true;
}

bool ParseTime(std::string_view part, int64_t& ms, TTimeZoneInfo& zone) {
  TIsoCursor cursor(part);
  int h = 0, m = 0, s = 0, milli = 0;
  if (!cursor.Digits(2, h)) return false;
  const bool colons = cursor.Skip(':');
  if (!cursor.Digits(2, m)) return false;
  if (!cursor.AtZoneOrEnd()) {
    if (cursor.Skip(':') != colons || !cursor.Digits(2, s)) return false;
    if (!cursor.AtZoneOrEnd()) {
      if (!cursor.Skip('.') || !cursor.PeekDigit()) return false;
      // Digits past the third are read and add nothing.
      for (int weight = 100; cursor.PeekDigit(); weight /= 10, cursor.Next()) {
        milli += weight * (cursor.Peek() - '0');
      }
      if (!cursor.AtZoneOrEnd()) return false;
    }
  }
  if (!ParseZone(cursor, zone)) return false;
  if (h > 23 || m > 59 || s > 59) return false;
  ms = ((int64_t{h} * 60 + m) * 60 + s) * 1000 + milli;
  return true;
}

// Turns a clock time written with a zone offset into UTC.
int64_t RemoveOffset(int64_t ms, const TTimeZoneInfo& zone, const std::string& text) {
  const int32_t hours = std::abs(zone.Hours);
  const int32_t minutes = std::abs(zone.Minutes);
  if (hours > 23 || minutes > 59) {
    throw EConvertError("Invalid time zone offset in " + text);
  }
  const int64_t span = (int64_t{hours} * 60 + minutes) * 60000;
  return (60 * zone.Hours + zone.Minutes > 0) ? ms - span : ms + span;
}

std::string Format(const char* format, int a, int b, int c, int d = 0) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
  return buffer;
}

}  // namespace

std::string DateToISO(double Value) {
  const TDateTimeParts parts = Decompose(ToMs(Value));
  if (parts.Year < 1 || parts.Year > 9999) throw EConvertError("Invalid date-time value");
  return Format("%.4d-%.2d-%.2d", parts.Year, parts.Month, parts.Day);
}

std::string TimeToISO(double Value) {
  const TDateTimeParts parts = Decompose(ToMs(Value));
  return Format("%.2d:%.2d:%.2d.%.3d", parts.Hour, parts.Minute, parts.Second, parts.MilliSecond);
}

std::string DateTimeToISO(double Value) {
  const double utc = LocalToUTC(Value);
  return DateToISO(utc) + "T" + TimeToISO(utc) + "Z";
}

double LocalToUTC(double Value) { return FromMs(LocalToUtcMs(ToMs(Value))); }

double UTCToLocal(double Value) { return FromMs(UtcToLocalMs(ToMs(Value))); }

bool TryISOToDateTime(const std::string& Text, double& Value, TTimeZoneMode Mode) {
  Value = 0;
  if (Text.empty()) return true;

  TTimeZoneInfo zone;
  int64_t ms = 0;
  const std::size_t t = Text.find('T');
  if (t != std::string::npos) {
    const std::string_view datePart = std::string_view(Text).substr(0, t);
    const std::string_view timePart = std::string_view(Text).substr(t + 1);
    int64_t dateMs = 0;
    int64_t timeMs = 0;
    if (!datePart.empty() && !ParseDate(datePart, dateMs)) return false;
    if (!timePart.empty() && !ParseTime(timePart, timeMs, zone)) return false;
    ms = dateMs + timeMs;
  } else if (!ParseDate(Text, ms) && !ParseTime(Text, ms, zone)) {
    return false;
  }
  Value = FromMs(ms);

  switch (Mode) {
    case zmError:
      return !zone.HasZone;
    case zmIgnore:
      return true;
    case zmAsUTC:
      ms = zone.HasZone ? RemoveOffset(ms, zone, Text) : LocalToUtcMs(ms);
      break;
    case zmAsLocal:
      if (zone.HasZone) ms = UtcToLocalMs(RemoveOffset(ms, zone, Text));
      break;
  }
  Value = FromMs(ms);
  return true;
}

double ISOToDateTime(const std::string& Text) {
  double value = 0;
  if (!TryISOToDateTime(Text, value, zmAsLocal)) {
    throw EConvertError("Value " + Text + " is not a valid datetime");
  }
  return value;
}

double ISOToDate(const std::string& Text) { return ISOToDateTime(Text); }
