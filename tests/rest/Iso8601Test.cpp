/*
 * Checks the ISO 8601 helpers that turn day-count date-times into text and back. A day-count
 * date-time holds days since 1899-12-30, with the time of day as the fraction. The helper At
 * computes the expected counts with std::chrono, so each case is compared with a separate calendar
 * computation. The formatting tests cover DateToISO, TimeToISO and DateTimeToISO. TryISOToDateTime
 * is driven through accepted texts, rejected texts and its four zone modes, then ISOToDateTime,
 * ISOToDate and the LocalToUTC/UTCToLocal pair. Each test that depends on the zone sets its own
 * with ScopedTimeZone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "platform/Exception.h"
#include "rest/OpenApiUtils.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace std::chrono;

// Shared by every EXPECT_NEAR here, so a result that is off by a whole millisecond still fails.
constexpr double kTolerance = 1e-9;  // well below one millisecond (1.16e-8 days)

// Days since 1899-12-30 plus the time of day, for dates from that day on.
double At(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // Whole days come from subtracting two sys_days. For example, 2024-01-15 gives 45306, the same
  // count that JsonConverterTest writes by hand.
  const auto days = sys_days{year{y} / month{m} / day{d}} - sys_days{year{1899} / December / 30};
  // The time is counted in milliseconds and divided by 86400000, so 12:00 gives 43200000 /
  // 86400000 = 0.5. Before day zero this adds the fraction to a negative day (1899-12-29 06:00
  // gives -0.75), which is why those cases use raw values such as -1.25.
  return days.count() + (((h * 60.0 + mi) * 60 + s) * 1000 + ms) / 86400000.0;
}

TEST(Iso8601, FormatsDateAndTimeParts) {
  // Value 0 is midnight of day zero, and 0.5 is noon of that day.
  EXPECT_EQ(DateToISO(0), "1899-12-30");
  EXPECT_EQ(TimeToISO(0.5), "12:00:00.000");
  // The last millisecond of a leap day must stay on 29 February, not round up into 1 March.
  EXPECT_EQ(DateToISO(At(2024, 2, 29, 23, 59, 59, 999)), "2024-02-29");
  EXPECT_EQ(TimeToISO(At(2024, 2, 29, 23, 59, 59, 999)), "23:59:59.999");
  // Years below 1000 are zero-padded to four digits.
  EXPECT_EQ(DateToISO(At(9, 1, 2)), "0009-01-02");
  // Before day zero the fraction is still the time of that day.
  EXPECT_EQ(DateToISO(-1.25), "1899-12-29");
  // In -1.25 the integer part -1 gives the date and the 0.25 of the magnitude gives 06:00, so the
  // sign covers both parts.
  EXPECT_EQ(TimeToISO(-1.25), "06:00:00.000");
  // Outside the years 1 to 9999 there is no such text.
  for (const double outside : {At(9999, 12, 31) + 1, -693594.0, 75535.0 * 365.2425, 1e300,
                               std::nan("")}) {
    // NaN and huge values must raise too, rather than format as some date.
    EXPECT_THROW(DateToISO(outside), EConvertError) << outside;
  }
}

TEST(Iso8601, DateTimeToIsoWritesUtc) {
  // Tokyo is nine hours ahead of UTC, so local 09:30:00.250 must come out as 00:30:00.250Z.
  ScopedTimeZone tz("JST-9");
  EXPECT_EQ(DateTimeToISO(At(2024, 1, 15, 9, 30, 0, 250)), "2024-01-15T00:30:00.250Z");
}

// One text that TryISOToDateTime must accept, paired with the day count it must yield.
struct AcceptedCase {
  std::string text;
  double value;
};

TEST(Iso8601, AcceptsDatesTimesAndBothJoinedByCapitalT) {
  // Empty text and a lone T both read as 0, and a time without a date falls on day zero. Digits
  // beyond milliseconds are accepted, so .1234567 gives 123 ms. Offsets leave the clock time
  // unchanged under zmIgnore. In the last case the text after the embedded NUL is expected to be
  // ignored.
  const AcceptedCase cases[] = {
      {"", 0},
      {"2024-01-15", At(2024, 1, 15)},
      {"20240115", At(2024, 1, 15)},
      {"2024-02-29", At(2024, 2, 29)},
      {"0001-01-01", At(1, 1, 1)},
      {"09:30", At(1899, 12, 30, 9, 30)},
      {"0930", At(1899, 12, 30, 9, 30)},
      {"09:30:15", At(1899, 12, 30, 9, 30, 15)},
      {"093015", At(1899, 12, 30, 9, 30, 15)},
      {"09:30:15.5", At(1899, 12, 30, 9, 30, 15, 500)},
      {"09:30:15.1234567", At(1899, 12, 30, 9, 30, 15, 123)},
      {"23:59:59.999", At(1899, 12, 30, 23, 59, 59, 999)},
      {"09:30Z", At(1899, 12, 30, 9, 30)},
      {"09:30+0900", At(1899, 12, 30, 9, 30)},
      {"09:30:15-05:30", At(1899, 12, 30, 9, 30, 15)},
      {"2024-01-15T09:30", At(2024, 1, 15, 9, 30)},
      {"20240115T093015.25Z", At(2024, 1, 15, 9, 30, 15, 250)},
      {"T09:30", At(1899, 12, 30, 9, 30)},
      {"2024-01-15T", At(2024, 1, 15)},
      {"T", 0},
      {std::string("09:30\0junk", 10), At(1899, 12, 30, 9, 30)},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that an accepted empty text really writes 0.
    double value = -1;
    EXPECT_TRUE(TryISOToDateTime(c.text, value, zmIgnore)) << c.text;
    EXPECT_NEAR(value, c.value, kTolerance) << c.text;
  }
}

TEST(Iso8601, RejectsTextsOutsideTheGrammar) {
  // Each text breaks one rule: basic and extended forms mixed, impossible dates, month 13, year 0,
  // a trailing space, hour 24, minute or second 60, a dot with no digits, an offset with hours
  // only, a lower-case z or t, an hour alone after T, or leading junk.
  for (const char* text :
       {"2024-0115T", "202401-15T", "2024-02-30", "2023-02-29", "2024-1-15", "2024-13-01",
        "0000-01-01", "2024-01-15 ", "09", "09:3015", "0930:15", "24:00", "09:60", "09:30:60",
        "09:30:15.", "09:30:15.5x", "09:30+09", "09:30Zx", "09:30z", "09:30+09:0",
        "2024-01-15t09:30", "2024-01-15T09", "x2024-01-15T09:30", "TT09:30"}) {
    double value = 0;
    EXPECT_FALSE(TryISOToDateTime(text, value, zmIgnore)) << text;
  }
}

// Each mode in two zones east and west of UTC, one of them keeping summer time.
// Without a "T" a text that is no date may still be a time: "2024-0115" reads as 20:24 at
// the offset -01:15.
TEST(Iso8601, TextWithoutTIsTriedAsTimeWhenItIsNoDate) {
  double value = 0;
  // zmError refuses the offset that would make this text a time, so the text fails as a whole.
  EXPECT_FALSE(TryISOToDateTime("2024-0115", value, zmError));
  ASSERT_TRUE(TryISOToDateTime("2024-0115", value, zmIgnore));
  // zmIgnore drops the -01:15, leaving 20:24 on day zero.
  EXPECT_NEAR(value, At(1899, 12, 30, 20, 24), kTolerance);
}

TEST(Iso8601, ZoneModesApplyOffsetsAndTheLocalZone) {
  const char* const kTokyo = "JST-9";
  const char* const kNewYork = "EST5EDT,M3.2.0,M11.1.0";
  // zmAsUTC and zmAsLocal convert to UTC or to the zone, zmIgnore keeps the written clock time,
  // and zmError refuses an offset but takes a text without one. Text without an offset counts as
  // local. For example, 10:00-05:30 is 15:30 UTC, which is 00:30 the next day in Tokyo. New York
  // is 5 hours behind UTC in January and 4 in July.
  const struct {
    const char* tz;
    const char* text;
    TTimeZoneMode mode;
    bool accepted;
    double value;
  } cases[] = {
      {kTokyo, "2024-01-15T09:30:00Z", zmAsUTC, true, At(2024, 1, 15, 9, 30)},
      {kTokyo, "2024-01-15T09:30:00Z", zmError, false, 0},
      {kTokyo, "2024-01-15T09:30:00Z", zmIgnore, true, At(2024, 1, 15, 9, 30)},
      {kTokyo, "2024-01-15T09:30:00Z", zmAsLocal, true, At(2024, 1, 15, 18, 30)},
      {kTokyo, "2024-01-15T10:00+09:00", zmAsUTC, true, At(2024, 1, 15, 1, 0)},
      {kTokyo, "2024-01-15T10:00-05:30", zmAsUTC, true, At(2024, 1, 15, 15, 30)},
      {kTokyo, "2024-01-15T10:00-05:30", zmAsLocal, true, At(2024, 1, 16, 0, 30)},
      {kTokyo, "2024-01-15T10:00+00:00", zmAsLocal, true, At(2024, 1, 15, 19, 0)},
      {kTokyo, "2024-01-15T10:00", zmAsUTC, true, At(2024, 1, 15, 1, 0)},
      {kTokyo, "2024-01-15T10:00", zmAsLocal, true, At(2024, 1, 15, 10, 0)},
      {kTokyo, "2024-01-15T10:00", zmError, true, At(2024, 1, 15, 10, 0)},
      {kTokyo, "2024-01-01T02:00+0900", zmAsUTC, true, At(2023, 12, 31, 17, 0)},
      {kNewYork, "2024-01-15T12:00Z", zmAsLocal, true, At(2024, 1, 15, 7, 0)},
      {kNewYork, "2024-07-15T12:00Z", zmAsLocal, true, At(2024, 7, 15, 8, 0)},
      {kNewYork, "2024-07-15T12:00+02:00", zmAsLocal, true, At(2024, 7, 15, 6, 0)},
      {kNewYork, "2024-07-15T08:00", zmAsUTC, true, At(2024, 7, 15, 12, 0)},
      {kNewYork, "2024-01-15T08:00", zmAsUTC, true, At(2024, 1, 15, 13, 0)},
  };
  for (const auto& c : cases) {
    // Each case sets its own zone before parsing.
    ScopedTimeZone tz(c.tz);
    double value = 0;
    EXPECT_EQ(TryISOToDateTime(c.text, value, c.mode), c.accepted) << c.tz << " " << c.text << " " << c.mode;
    // The value is checked only for accepted texts.
    if (c.accepted) {
      EXPECT_NEAR(value, c.value, kTolerance) << c.tz << " " << c.text << " " << c.mode;
    }
  }
}

TEST(Iso8601, OffsetOutOfRangeRaisesOnlyWhereItIsApplied) {
  for (const char* text : {"09:30+24:00", "09:30-00:60"}) {
    double value = 0;
    // Both offsets are valid syntax but out of range. Modes that apply the offset raise, zmIgnore
    // accepts the text without using it, and zmError refuses it as it refuses any offset.
    EXPECT_THROW(TryISOToDateTime(text, value, zmAsUTC), EConvertError) << text;
    EXPECT_THROW(TryISOToDateTime(text, value, zmAsLocal), EConvertError) << text;
    EXPECT_TRUE(TryISOToDateTime(text, value, zmIgnore)) << text;
    EXPECT_FALSE(TryISOToDateTime(text, value, zmError)) << text;
  }
}

TEST(Iso8601, DatesBeforeDayZeroCombineWithTimeAndOffset) {
  double value = 0;
  ASSERT_TRUE(TryISOToDateTime("1800-01-01T06:00", value, zmIgnore));
  // 1800-01-01 lies before day zero, so the value is negative. Writing it back must give the same
  // date and time, so parsing keeps the sign convention of DateToISO and TimeToISO.
  EXPECT_EQ(DateToISO(value) + " " + TimeToISO(value), "1800-01-01 06:00:00.000");
  ASSERT_TRUE(TryISOToDateTime("1899-12-30T01:00+02:00", value, zmAsUTC));
  // 01:00 at +02:00 is 23:00 UTC on the day before day zero, so the result crosses into negative
  // values.
  EXPECT_EQ(DateToISO(value) + " " + TimeToISO(value), "1899-12-29 23:00:00.000");
}

TEST(Iso8601, IsoToDateTimeReadsAsLocalAndRaisesForRejectedText) {
  ScopedTimeZone tz("JST-9");
  // Empty text gives 0 here as well, not an exception.
  EXPECT_EQ(ISOToDateTime(""), 0);
  // ISOToDateTime reads into local time, so 00:30Z becomes 09:30 in Tokyo.
  EXPECT_NEAR(ISOToDateTime("2024-01-15T00:30Z"), At(2024, 1, 15, 9, 30), kTolerance);
  // ISOToDate keeps the time part too, as this case expects.
  EXPECT_NEAR(ISOToDate("2024-01-15T09:30"), At(2024, 1, 15, 9, 30), kTolerance);
  // Both readers must raise EConvertError with the same message for an impossible date.
  for (const auto read : {&ISOToDateTime, &ISOToDate}) {
    try {
      read("2024-02-30");
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Value 2024-02-30 is not a valid datetime");
    }
  }
}

TEST(Iso8601, LocalAndUtcConversionsAreInverse) {
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  const double summer = At(2024, 7, 15, 8, 0, 0, 125);
  // New York in July is UTC-4, so 08:00:00.125 local is 12:00:00.125 UTC. Converting back must
  // give the starting value.
  EXPECT_NEAR(LocalToUTC(summer), At(2024, 7, 15, 12, 0, 0, 125), kTolerance);
  EXPECT_NEAR(UTCToLocal(LocalToUTC(summer)), summer, kTolerance);
}

}  // namespace
