#include "workbook/CellText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ShortestNumberText, PlainWhileShortScientificBeyond) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {42, "42"},
      {-3.5, "-3.5"},
      {0.1, "0.1"},
      {-0.0, "0"},
      {1.0 / 3, "0.3333333333333333"},
      {-3.5e-7, "-0.00000035"},
      {1e-9, "0.000000001"},
      {1e-10, "1E-10"},
      {1234567890123456, "1234567890123456"},
      {1.5e20, "1.5E+20"},
      {12345678901234567890.0, "1.2345678901234567E+19"},
      {1.7976931348623157e308, "1.7976931348623157E+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortestNumberText(c.value), c.text) << c.text;
    if (std::isfinite(c.value) && c.value != 0) {
      EXPECT_EQ(std::stod(ShortestNumberText(c.value)), c.value) << c.text;
    }
  }
}

TEST(NumberCellText, DatesAndTimesByTheirFormat) {
  const struct {
    double value;
    int id;
    const char* code;
    bool date1904;
    const char* text;
  } cases[] = {
      {44197, 14, "", false, "2021-01-01"},             // built-in date
      {44197.75, 22, "", false, "2021-01-01 18:00:00"},  // built-in date and time
      {0.5, 20, "", false, "12:00:00"},                  // built-in time
      {44197, 165, "yyyy\\-mm\\-dd", false, "2021-01-01"},
      {44197.5, 166, "yyyy/m/d h:mm", false, "2021-01-01 12:00:00"},
      {0.25, 167, "h:mm AM/PM", false, "06:00:00"},
      {0.0006944444444444445, 168, "mm:ss", false, "00:01:00"},  // m before s is minutes
      {10.6320601851852, 166, "[hh]:mm:ss", false, "255:10:10"},
      {44197, 169, "[$-411]ggge\"年\"m\"月\"d\"日\"", false, "2021-01-01"},
      {44197, 31, "", false, "2021-01-01"},  // East Asian built-in date
      {60, 14, "", false, "1900-02-29"},
      {61, 14, "", false, "1900-03-01"},
      {1, 14, "", false, "1900-01-01"},
      {0, 14, "", true, "1904-01-01"},
      {42735, 14, "", true, "2021-01-01"},
      {0.99999999, 21, "", false, "00:00:00"},  // rounds to the next second, midnight
      {-1, 14, "", false, "-1"},                // before the first date: a number
      {3e6, 14, "", false, "3000000"},          // after 9999-12-31: a number
      {44197, 0, "", false, "44197"},
      {0.5, 170, "0.00%", false, "0.5"},
      {12345, 171, "0.00E+00", false, "12345"},
      {7, 172, "\"days\" 0", false, "7"},
      {7, 173, "General", false, "7"},
      {7, 174, "[Red]0.0", false, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberCellText(c.value, c.id, c.code, c.date1904), c.text) << c.code << " " << c.value;
  }
}

TEST(IsoDateCellText, ReadsByTheFormatElseByWhatTheValueHolds) {
  const struct {
    const char* iso;
    int id;
    const char* code;
    const char* text;
  } cases[] = {
      {"2021-01-01T10:10:10", 0, "", "2021-01-01 10:10:10"},
      {"2021-01-01 10:10:10", 0, "", "2021-01-01 10:10:10"},
      {"2021-01-01T10:10:10Z", 0, "", "2021-01-01 10:10:10"},
      {"2021-01-01T10:10:10.6+09:00", 0, "", "2021-01-01 10:10:11"},  // rounded to the second
      {"2021-01-01T23:59:59.9", 0, "", "2021-01-02 00:00:00"},        // rounding carries the day
      {"2021-01-01", 0, "", "2021-01-01"},
      {"10:10:10", 0, "", "10:10:10"},
      {"10:10", 0, "", "10:10:00"},
      {"2021-01-01T10:10:10", 14, "", "2021-01-01"},  // a date format shows the date only
      {"2021-01-01T10:10:10", 20, "", "10:10:10"},  // a time format shows the time
      {"2021-01-01", 22, "", "2021-01-01 00:00:00"},
      {"1900-01-01T06:00:00", 46, "", "30:00:00"},  // elapsed hours from day 0
      {"1900-03-01", 0, "", "1900-03-01"},           // past the day the 1900 system invents
      {"1900-02-28", 14, "", "1900-02-28"},
      {"2021-01-01T10:10:10", 170, "0.00", "2021-01-01 10:10:10"},  // no date in the format
      {"1899-12-31", 0, "", "1899-12-31"},         // before the first date: as it stands
      {"2021-02-30", 0, "", "2021-02-30"},         // no such day
      {"not a date", 0, "", "not a date"},
      {"2021-01-01T25:00:00", 0, "", "2021-01-01T25:00:00"},
      {"", 0, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoDateCellText(c.iso, c.id, c.code), c.text) << c.iso << " " << c.id;
}

}  // namespace
