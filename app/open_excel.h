#pragma once
// The range picker: the teacher opens a workbook, sees its active sheet in a grid and
// selects the first and the last cell of the answer column. Selections alternate between
// first and last cell. Its texts are Japanese only and never change.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "app/UserDialogs.h"

class QLabel;
class QPushButton;
class TSheetGridModel;
class TStringGridView;

// An answer range: 1-based rows and columns, 0 until chosen, and the workbook's path.
struct TAnswerRange {
  std::int32_t FValue1 = 0;  // first row
  std::int32_t FValue2 = 0;  // first column
  std::int32_t FValue3 = 0;  // last row
  std::int32_t FValue4 = 0;  // last column
  std::string FFileName;
};

class Topen_excel2 : public QDialog {
 public:
  explicit Topen_excel2(std::shared_ptr<IUserDialogs> dialogs);
  ~Topen_excel2() override;

  // The range as chosen so far, however the picker was closed.
  TAnswerRange AnswerRange() const { return FRange; }

  QPushButton* Button1;  // choose the workbook
  QPushButton* Button3;  // cancel
  TStringGridView* StringGrid1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;  // first cell chosen
  QLabel* Label4;  // last cell chosen
  QPushButton* Button2;  // store
  QPushButton* Button4;  // choose again

  // Event handlers; UI thread only. A handler's error is shown in a message box.
  void Button1Click();
  void StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect);
  void Addquestions1(std::int32_t Row, std::int32_t Column);
  void Addquestions2(std::int32_t Row, std::int32_t Column);
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  void FormCreate();

  const std::shared_ptr<IUserDialogs> FDialogs;
  TSheetGridModel* FGrid;
  bool first_last_flag = true;
  TAnswerRange FRange;
};

// The current range picker: made at program start and replaced by every import.
extern std::unique_ptr<Topen_excel2> open_excel2;
