/*
 * Builds the range picker at fixed positions and wires its buttons and grid selection through
 * guarded calls, which show any error in a message box. Button1 loads a workbook into the grid.
 * Grid selections then alternate between the first and the last cell, each stored in FRange as
 * 1-based values. Button2 accepts only a single-column range that does not run upward, Button3
 * clears the range and rejects, and Button4 restarts the selection. The main window reads FRange
 * through AnswerRange after exec returns.
 */
#include "app/open_excel.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "app/ControlPlacement.h"
#include "app/GuardedCall.h"
#include "app/SheetGridModel.h"
#include "app/StringGridView.h"
#include "workbook/Workbook.h"

std::unique_ptr<Topen_excel2> open_excel2;

namespace {

constexpr const char* EXCEL_FILTER = "Excel Files (*.xls *.xlsx *.xlsm)";

// Shows the grid's own row and column unchanged, for example "4 2", while FRange stores each plus
// one.
QString CellLabel(std::int32_t row, std::int32_t column) {
  return QString::number(row) + QLatin1Char(' ') + QString::number(column);
}

}  // namespace

Topen_excel2::Topen_excel2(std::shared_ptr<IUserDialogs> dialogs)
    : FDialogs(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Identifying the answer on Excel."));
  setFixedSize(1000, 480);
  setModal(true);

  Button1 = Place<QPushButton>(this, "Button1", {656, 80, 289, 22});
  Button3 = Place<QPushButton>(this, "Button3", {720, 419, 225, 22});
  StringGrid1 = Place<TStringGridView>(this, "StringGrid1", {40, 24, 577, 417});
  FGrid = new TSheetGridModel(StringGrid1);
  StringGrid1->setModel(FGrid);
  Label1 = Place<QLabel>(this, "Label1", {696, 128, 128, 17});
  Label2 = Place<QLabel>(this, "Label2", {696, 176, 128, 17});
  Label3 = PlaceDefault<QLabel>(this, "Label3", {832, 128});
  Label4 = PlaceDefault<QLabel>(this, "Label4", {832, 176});
  Button2 = Place<QPushButton>(this, "Button2", {656, 226, 289, 22});
  Button4 = Place<QPushButton>(this, "Button4", {720, 296, 225, 22});
  const std::pair<QWidget*, const char*> texts[] = {
      {Button1, "問い合わせたいデータの入ったExcelの特定"},
      {Button3, "何もせずに終わる"},
      {Label1, "問合せを行うデータの最初"},
      {Label2, "問合せを行うデータの最後"},
      {Button2, "問い合わせたいデータを配列に格納"},
      {Button4, "選び直す"},
  };
  for (const auto& [control, text] : texts) SetCaption(control, QString::fromUtf8(text));
  // Wider than their boxes in most fonts: they wrap and grow downwards instead of
  // being cut off.
  for (QLabel* label : {Label1, Label2}) {
    label->setWordWrap(true);
    label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
  }
  // Button2 stays disabled until a last cell has been selected.
  Button2->setEnabled(false);
  // Return in the grid must not close the picker as if a button were the default.
  for (QPushButton* button : {Button1, Button2, Button3, Button4}) button->setAutoDefault(false);

  const auto onClick = [this](QPushButton* button, void (Topen_excel2::*handler)()) {
    ConnectGuardedClick(button, this, *FDialogs, handler);
  };
  onClick(Button1, &Topen_excel2::Button1Click);
  onClick(Button2, &Topen_excel2::Button2Click);
  onClick(Button3, &Topen_excel2::Button3Click);
  onClick(Button4, &Topen_excel2::Button4Click);
  // StringGrid1SelectCell always sets canSelect to true, and the value is not passed back to the
  // grid.
  StringGrid1->OnSelectCell = [this](int column, int row) {
    RunGuarded(*FDialogs, [&] {
      bool canSelect = true;
      StringGrid1SelectCell(column, row, canSelect);
    });
  };
  FormCreate();
}

Topen_excel2::~Topen_excel2() = default;

void Topen_excel2::FormCreate() { first_last_flag = true; }

void Topen_excel2::Button1Click() {
  const std::optional<std::string> path = FDialogs->OpenFileName(EXCEL_FILTER);
  if (!path) return;
  FRange.FFileName = *path;
  FGrid->ShowWorkbook(Workbook::Open(*path));
}

void Topen_excel2::StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect) {
  CanSelect = true;
  // Zero-based selections of row 2, column 1 and then row 9, column 1 give FValue1 3, FValue2 2,
  // FValue3 10 and FValue4 2. A third selection sets the first cell again while Button2 stays
  // enabled.
  if (first_last_flag) {
    Addquestions1(ARow, ACol);
    Button1->setEnabled(false);
  } else {
    Addquestions2(ARow, ACol);
    Button2->setEnabled(true);
  }
  first_last_flag = !first_last_flag;
}

void Topen_excel2::Addquestions1(std::int32_t Row, std::int32_t Column) {
  Label3->setText(CellLabel(Row, Column));
  Label3->adjustSize();
  FRange.FValue1 = Row + 1;
  FRange.FValue2 = Column + 1;
}

void Topen_excel2::Addquestions2(std::int32_t Row, std::int32_t Column) {
  Label4->setText(CellLabel(Row, Column));
  Label4->adjustSize();
  FRange.FValue3 = Row + 1;
  FRange.FValue4 = Column + 1;
}

void Topen_excel2::Button2Click() {
  // Applies the same column and row-order rules as the main window's CheckImportRange. Values
  // below 1 are left to that check.
  if (FRange.FValue2 == FRange.FValue4 && FRange.FValue3 >= FRange.FValue1) {
    accept();
  } else {
    FDialogs->ShowMessage("The values of the columns or rows are incorrect.");
  }
}

void Topen_excel2::Button3Click() {
  // The file name is cleared along with the cells, so the main window rejects the import.
  FRange = TAnswerRange{};
  reject();
}

void Topen_excel2::Button4Click() {
  // FRange is kept as it is; its values change only when new cells are selected.
  first_last_flag = true;
  Label3->clear();
  Label4->clear();
  Button1->setEnabled(true);
  Button2->setEnabled(false);
}
