/*
 * Feeds the grid view from a stack of shown sheets, newest on top. A sheet is asked for a cell
 * only when the view paints that cell.
 */
#include "app/SheetGridModel.h"

#include <algorithm>

// The counts are read before the reset, so a workbook that throws here leaves the model untouched.
// Showing a 3x5 sheet and then a 10x2 one gives 10 rows and 5 columns.
void TSheetGridModel::ShowWorkbook(std::unique_ptr<Workbook> workbook) {
  const int rows = workbook->RowCount();
  const int columns = workbook->ColCount();
  beginResetModel();
  FLayers.push_back({std::move(workbook), rows, columns});
  FRows = rows;
  FColumns = std::max(FColumns, columns);
  endResetModel();
}

int TSheetGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FRows;
}

int TSheetGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FColumns;
}

QVariant TSheetGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const int row = index.row();
  const int column = index.column();
  // The newest sheet that covered this cell wrote it last.
  for (auto layer = FLayers.rbegin(); layer != FLayers.rend(); ++layer) {
    // A layer answers only inside its own size; otherwise the search falls through to older
    // sheets, and a cell that no sheet covered shows empty.
    if (row < layer->Rows && column < layer->Columns) {
      try {
        // The grid counts from 0 and the sheet from 1.
        return QString::fromStdString(layer->Sheet->CellText(row + 1, column + 1));
      } catch (...) {
        // A cell that cannot be read shows empty; painting must go on.
        return QString();
      }
    }
  }
  return QString();
}

QVariant TSheetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // The header shows the section number itself, so the first row and column read 0.
  return section;
}
