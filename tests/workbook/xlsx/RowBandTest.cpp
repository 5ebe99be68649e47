/*
 * Checks how a row span meets the band of rows 5 to 8: PartlyInBand reports a span that crosses a
 * band edge, and SplitAtBand cuts the span only at those edges.
 */
#include "workbook/RowBand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Renders each part as "first-last " with a trailing blank, so the expected strings end in a blank
// too.
std::string Text(const std::vector<RowSpan>& parts) {
  std::string text;
  for (const RowSpan& part : parts) text += std::to_string(part.first) + "-" + std::to_string(part.last) + " ";
  return text;
}

// A range is cut only where it crosses an edge of the band, and its parts cover it exactly.
TEST(RowBand, SplitsARangeAtTheBandsEdgesOnly) {
  const RowSpan band{5, 8};
  const struct {
    const char* name;
    RowSpan span;
    bool partly;
    const char* parts;
  } cases[] = {
      {"above", {1, 4}, false, "1-4 "},
      {"below", {9, 12}, false, "9-12 "},
      {"inside", {6, 7}, false, "6-7 "},
      {"the band itself", {5, 8}, false, "5-8 "},
      {"ending on the first row", {1, 5}, true, "1-4 5-5 "},
      {"starting on the last row", {8, 12}, true, "8-8 9-12 "},
      {"across both edges", {1, 12}, true, "1-4 5-8 9-12 "},
      {"one row above into the band", {4, 6}, true, "4-4 5-6 "},
  };
  // In every case here, partly is true exactly when the split yields more than one part.
  for (const auto& c : cases) {
    EXPECT_EQ(PartlyInBand(c.span, band), c.partly) << c.name;
    EXPECT_EQ(Text(SplitAtBand(c.span, band)), c.parts) << c.name;
  }
}

}  // namespace
