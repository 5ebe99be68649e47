#pragma once
// A grid that reports each cell the teacher selects, by mouse (also the cell already
// selected) or by moving with the keyboard.

#include <QTableView>
#include <functional>

class TStringGridView : public QTableView {
 public:
  explicit TStringGridView(QWidget* parent);

  // Called with the 0-based column and row of the selected cell.
  std::function<void(int column, int row)> OnSelectCell;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Report(const QModelIndex& index);
};
