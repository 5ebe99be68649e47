#pragma once
// The band of rows an insert of cells moves, and how the rows of a range lie to it: in every
// workbook format only the cells of those rows move, so a range that reaches beyond them is
// either cut at the band's edges or cannot follow.

#include <vector>

// Rows `first` to `last`, both included.
struct RowSpan {
  int first = 0, last = 0;
};

// Whether `span` lies partly in `band` and partly outside it.
bool PartlyInBand(const RowSpan& span, const RowSpan& band);

// The parts of `span` above, in and below `band`, those that hold rows, top to bottom.
std::vector<RowSpan> SplitAtBand(const RowSpan& span, const RowSpan& band);
