/*
 * Formats clock readings. UTC timestamps are built with the chrono calendar types, local file
 * stamps with localtime_r, and a wrapping 32-bit millisecond tick comes from the steady clock. The
 * parameterless functions pass system_clock::now() to the matching Format function.
 */
#include "platform/Clock.h"

#include <cstdio>
#include <ctime>

#include "platform/Exception.h"

namespace chrono = std::chrono;

namespace {

// "YYYY-MM-DDTHH:MM:SS", then ".mmm" when `withMillis`, then "Z".
std::string FormatUtc(chrono::system_clock::time_point time, bool withMillis) {
  // floor rounds down, not toward zero, so an instant before 1970 still splits into a day and a
  // non-negative time of day. For example, -1 ms lands on 1969-12-31 with clock 23:59:59.999.
  const auto millis = chrono::floor<chrono::milliseconds>(time);
  const auto day = chrono::floor<chrono::days>(millis);
  const chrono::year_month_day date{day};
  // The time of day keeps millisecond precision, so subseconds() is a count from 0 to 999.
  const chrono::hh_mm_ss clock{millis - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string result = text;
  if (withMillis) {
    // %03d pads the count, so 87 ms becomes ".087".
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(clock.subseconds().count()));
    result += text;
  }
  return result + "Z";
}

}  // namespace

std::string FormatUtcMillis(chrono::system_clock::time_point time) { return FormatUtc(time, true); }

std::string FormatUtcSeconds(chrono::system_clock::time_point time) { return FormatUtc(time, false); }

std::string FormatLocalFileStamp(chrono::system_clock::time_point time) {
  const auto seconds = chrono::floor<chrono::seconds>(time);
  // The remainder below one second, from 0 to 999. For example, 14:25:09.0875 gives 87.
  const auto millis = chrono::floor<chrono::milliseconds>(time) - seconds;
  const std::time_t whole = chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  // localtime_r gives nullptr when the seconds cannot be expressed as a calendar time.
  if (localtime_r(&whole, &local) == nullptr) throw EConvertError("Time out of range");
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
  std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d_%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis.count()));
  return text;
}

std::string UtcTimestampMillis() { return FormatUtcMillis(chrono::system_clock::now()); }

std::string UtcTimestampSeconds() { return FormatUtcSeconds(chrono::system_clock::now()); }

std::string LocalFileStamp() { return FormatLocalFileStamp(chrono::system_clock::now()); }

std::uint32_t TickCount32() {
  const auto sinceStart = chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, so the counter wraps every 2^32 ms. Unsigned subtraction still
  // spans one wrap: earlier 4294967290, later 5 gives 11.
  return static_cast<std::uint32_t>(chrono::duration_cast<chrono::milliseconds>(sinceStart).count());
}
