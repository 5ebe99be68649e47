#include "workbook/xlsx/CellRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Callers compare and cut the corners of a parsed range directly: whichever way round it was
// written, it reads with its first corner top left.
TEST(CellRef, AreaNamesReadTopLeftFirst) {
  const struct {
    const char* name;
    const char* read;  // "" when malformed
  } cases[] = {
      {"B2", "B2"},       {"A1:C3", "A1:C3"},     {"C3:A1", "A1:C3"}, {"A3:C1", "A1:C3"},
      {"c1:a3", "A1:C3"}, {"XFD1048576", "XFD1048576"}, {"A1:", ""},  {"XFE1", ""},
      {"A0", ""},         {"$A$1", ""},
  };
  for (const auto& c : cases) {
    const auto area = xlsx::ParseAreaName(c.name);
    EXPECT_EQ(area ? xlsx::AreaName(*area) : "", c.read) << c.name;
  }
}

// Range lists name whole columns and rows too; a range over every row or column is written
// back in that form.
TEST(CellRef, RangeNamesReadWholeColumnsAndRows) {
  const struct {
    const char* name;
    const char* read;  // "" when malformed
  } cases[] = {
      {"D:D", "D:D"},   {"E:D", "D:E"},     {"2:11", "2:11"},       {"11:2", "2:11"},
      {"A:XFD", "A:XFD"}, {"B2:C3", "B2:C3"}, {"D1:D1048576", "D:D"}, {"A5:XFD5", "5:5"},
      {"D:", ""},       {"0:3", ""},        {"XFE:XFE", ""},        {"2:1048577", ""},
      {"D:3", ""},      {"$D:$D", ""},
  };
  for (const auto& c : cases) {
    const auto area = xlsx::ParseRangeName(c.name);
    EXPECT_EQ(area ? xlsx::RangeName(*area) : "", c.read) << c.name;
  }
}

}  // namespace
