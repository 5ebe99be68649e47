#pragma once
// The range picker's grid contents: the sheets shown so far, read cell by cell only when
// the view asks, so that a large sheet opens at once. Showing another sheet sets the row
// count to its rows and only ever adds columns; a column beyond the newest sheet keeps
// the text an earlier sheet put there. Rows and columns are 0-based grid indexes: grid
// row i is sheet row i + 1.

#include <QAbstractTableModel>
#include <memory>
#include <vector>

#include "workbook/Workbook.h"

class TSheetGridModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void ShowWorkbook(std::unique_ptr<Workbook> workbook);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Rows and columns are numbered as the picker's labels count them, from 0.
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct TLayer {
    std::unique_ptr<Workbook> Sheet;
    int Rows;
    int Columns;
  };
  std::vector<TLayer> FLayers;  // oldest first
  int FRows = 0;
  int FColumns = 0;
};
