/*
 * Sets up a read-only table with single-cell selection and turns clicks and keyboard moves into
 * OnSelectCell calls.
 */
#include "app/StringGridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

TStringGridView::TStringGridView(QWidget* parent) : QTableView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  // Rows of one height: the view then never measures the rows it does not show.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void TStringGridView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  // The report comes after the base class has handled the press, so the current cell has already
  // moved. A click on empty space gives an invalid index and no report.
  if (event->button() == Qt::LeftButton) Report(indexAt(event->position().toPoint()));
}

void TStringGridView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTableView::keyPressEvent(event);
  // Comparing with the cell before the key keeps keys that do not move the cursor from reporting.
  if (currentIndex() != before) Report(currentIndex());
}

void TStringGridView::Report(const QModelIndex& index) {
  if (index.isValid() && OnSelectCell) OnSelectCell(index.column(), index.row());
}
