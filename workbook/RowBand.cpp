#include "workbook/RowBand.h"

#include <algorithm>

bool PartlyInBand(const RowSpan& span, const RowSpan& band) {
  const bool inside = span.last >= band.first && span.first <= band.last;
  const bool outside = span.first < band.first || span.last > band.last;
  return inside && outside;
}

std::vector<RowSpan> SplitAtBand(const RowSpan& span, const RowSpan& band) {
  if (span.last < band.first || span.first > band.last) return {span};
  std::vector<RowSpan> parts;
  if (span.first < band.first) parts.push_back({span.first, band.first - 1});
  parts.push_back({std::max(span.first, band.first), std::min(span.last, band.last)});
  if (span.last > band.last) parts.push_back({band.last + 1, span.last});
  return parts;
}
