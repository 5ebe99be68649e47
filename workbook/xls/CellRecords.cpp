/*
 * Checks the records of a worksheet's cell table before anything reads their fields, and names the
 * records that follow a formula cell. Each failed check raises EWorkbookError through Broken;
 * record types it does not know pass unchecked.
 */
#include "workbook/xls/CellRecords.h"

#include "workbook/xls/ByteIo.h"

namespace xls {

bool BelongsToFormula(uint16_t type) {
  // CONTINUE is included because the cached text in a formula's STRING record can carry on in the
  // CONTINUE records after it.
  return type == rt::kString || type == rt::kShrFmla || type == rt::kArray ||
         type == rt::kTable || type == rt::kContinue;
}

void CheckCellTableRecord(uint16_t type, std::string_view body) {
  if (const std::size_t minimum = MinimumCellSize(type)) {
    if (body.size() < minimum) Broken("a cell record is too short");
    if (Get16(body, 2) >= kMaxCols) Broken("a cell lies outside the sheet's 256 columns");
  } else if (IsCellRun(type)) {
    // Row, first column, one entry per cell, last column: the length and the two columns
    // must tell the same number of cells.
    const std::size_t each = CellRunEntrySize(type);
    if (body.size() < 6 + each) Broken("a MULRK or MULBLANK record is too short");
    const uint16_t first = Get16(body, 2), last = Get16(body, body.size() - 2);
    if (last < first) Broken("a MULRK or MULBLANK record ends before it starts");
    // The last-before-first test above keeps this subtraction from wrapping. Worked example: a
    // MULRK over columns 3 to 5 needs 3 entries of 6 bytes, so its body is 6 + 18 = 24 bytes; a
    // 26-byte body leaves a remainder and is refused.
    if ((body.size() - 6) % each != 0 || CellRunCount(type, body) != std::size_t{last} - first + 1u)
      Broken("a MULRK or MULBLANK record's length disagrees with its columns");
    if (last >= kMaxCols) Broken("a cell lies outside the sheet's 256 columns");
  } else if (type == rt::kRow) {
    if (body.size() < 16) Broken("a ROW record is too short");
  }
}

}  // namespace xls
