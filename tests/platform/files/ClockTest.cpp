/*
 * Checks the clock helpers against fixed instants and against live readings. UTC instants are
 * formatted with milliseconds and with whole seconds, and fractions are cut, never rounded. File
 * stamps are formatted in local time under a fresh time zone for each case. Live timestamps and
 * stamps are checked only for their digit shape, and the 32-bit tick counter is checked to advance
 * by at least a slept interval.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TextShape.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Adds an offset to midnight UTC of a calendar date; for example, 2025-03-01 plus 14h 25min 9s
// 87ms formats as 2025-03-01T14:25:09.087Z.
system_clock::time_point At(year_month_day date, milliseconds sinceMidnight) {
  return system_clock::time_point(sys_days(date)) + sinceMidnight;
}

// Cutting floors toward earlier time: 23:59:59.999900 stays at .999 and does not roll into the
// next day, and 1ms before the epoch gives 1969-12-31T23:59:59.999 rather than a negative
// fraction.
TEST(Clock, FormatsUtcInstantsCuttingTheFractions) {
  const struct {
    system_clock::time_point time;
    const char* millis;
    const char* seconds;
  } cases[] = {
      {At(2025y / 3 / 1, 14h + 25min + 9s + 87ms), "2025-03-01T14:25:09.087Z", "2025-03-01T14:25:09Z"},
      {At(2025y / 3 / 1, 7ms), "2025-03-01T00:00:00.007Z", "2025-03-01T00:00:00Z"},
      {At(2024y / 2 / 29, 23h + 59min + 59s + 999ms) + 900us, "2024-02-29T23:59:59.999Z",
       "2024-02-29T23:59:59Z"},
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00Z"},
      {system_clock::time_point{} - 1ms, "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatUtcMillis(c.time), c.millis);
    EXPECT_EQ(FormatUtcSeconds(c.time), c.seconds);
  }
}

// The EST5 case moves 02:00:00.007 UTC back five hours into the previous day, and the CET rule
// case gives +2 hours in July but +1 in January.
TEST(Clock, FileStampIsInLocalTime) {
  const struct {
    const char* tz;
    system_clock::time_point time;
    const char* stamp;
  } cases[] = {
      {"UTC0", At(2025y / 3 / 1, 14h + 25min + 9s + 87ms), "20250301_142509_087"},
      {"JST-9", At(2025y / 3 / 1, 5h + 25min + 9s + 87ms), "20250301_142509_087"},
      {"EST5", At(2025y / 3 / 1, 2h + 7ms), "20250228_210000_007"},  // the day before
      {"CET-1CEST,M3.5.0,M10.5.0/3", At(2025y / 7 / 1, 12h), "20250701_140000_000"},  // summer
      {"CET-1CEST,M3.5.0,M10.5.0/3", At(2025y / 1 / 1, 12h), "20250101_130000_000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(FormatLocalFileStamp(c.time), c.stamp);
  }
}

TEST(Clock, CurrentReadingsHaveTheirForms) {
  EXPECT_TRUE(HasShape(UtcTimestampMillis(), "####-##-##T##:##:##.###Z"));
  EXPECT_TRUE(HasShape(UtcTimestampSeconds(), "####-##-##T##:##:##Z"));
  EXPECT_TRUE(HasShape(LocalFileStamp(), "########_######_###"));
}

TEST(Clock, TickCountCountsMilliseconds) {
  const std::uint32_t start = TickCount32();
  std::this_thread::sleep_for(20ms);
  // Subtracting unsigned 32-bit readings gives the right difference even if the counter wraps
  // between them.
  EXPECT_GE(static_cast<std::uint32_t>(TickCount32() - start), 20u);
}

}  // namespace
