#include "workbook/xls/CellRecords.h"

#include "workbook/xls/ByteIo.h"

namespace xls {

bool BelongsToFormula(uint16_t type) {
  return type == rt::kString || type == rt::kShrFmla || type == rt::kArray ||
         type == rt::kTable || type == rt::kContinue;
}

void CheckCellTableRecord(uint16_t type, std::string_view body) {
  if (const std::size_t minimum = MinimumCellSize(type)) {
    if (body.size() < minimum) Broken("a cell record is too short");
    if (Get16(body, 2) >= kMaxCols) Broken("a cell lies outside the sheet's 256 columns");
  } else if (IsCellRun(type)) {
    if (body.size() < 6 + CellRunEntrySize(type)) Broken("a MULRK or MULBLANK record is too short");
    if (Get16(body, 2) + CellRunCount(type, body) > kMaxCols)
      Broken("a cell lies outside the sheet's 256 columns");
  } else if (type == rt::kRow) {
    if (body.size() < 16) Broken("a ROW record is too short");
  }
}

}  // namespace xls
