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

}  // namespace
