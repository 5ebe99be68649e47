#pragma once
// The main window. It holds the teacher's prompt, the question and answer arrays (in the
// workbench state it shares with the batch worker), the API key and model, the caption
// language, the answer range of the last import and the chat engine; it shows the log
// that the engine writes through IWorkbenchView.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Captions.h"
#include "app/UserDialogs.h"
#include "engine/Workbench.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TChatter40;
class TMemoBox;
class TQtUiDispatcher;

class TForm1 : public QWidget, public IWorkbenchView {
 public:
  explicit TForm1(std::shared_ptr<IUserDialogs> dialogs = std::make_shared<TQtUserDialogs>());
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // What workers share with the window; outlives the window while a worker holds it.
  std::shared_ptr<TWorkbench> Workbench() const { return FWorkbench; }
  std::shared_ptr<IUserDialogs> Dialogs() const { return FDialogs; }

  // IWorkbenchView, on the UI thread.
  void AddLogLine(const std::string& line) override;
  void SetProgressMax(int value) override;
  void SetProgressValue(int value) override;
  void SetCompletedVisible(bool visible) override;
  std::string TakeInputText() override;
  std::string AppendToConversation(const std::string& entry) override;
  void ScrollLogToEnd() override;
  void ChatTurnEnded() override;

  // Controls, in the order of the window's layout. The window owns them.
  QPushButton* Button1;
  QPushButton* Button2;
  TMemoBox* Memo1;  // input box
  TMemoBox* Memo2;  // log box
  QLabel* Label1;
  QPushButton* Button3;
  QPushButton* Button4;
  TMemoBox* Memo3;  // review box
  QPushButton* Button5;
  QPushButton* Button6;
  QLabel* Label2;
  QLabel* Label4;  // model label, placed on Label2
  QPushButton* Button7;
  QPushButton* Button8;
  QPushButton* Button9;
  QLineEdit* Edit1;  // API-key editor
  QPushButton* Button10;
  QComboBox* ComboBox1;  // model chooser
  QPushButton* Button11;
  QPushButton* Button12;
  QCheckBox* CheckBox1;
  QPushButton* Button13;
  QProgressBar* ProgressBar1;
  QLabel* Label3;
  QCheckBox* CheckBox2;  // language switch

  // Event handlers and the operations they share; UI thread only. A handler's error is
  // left to the caller (the window shows it in a message box).
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Button11Click();
  void Button12Click();
  void Button13Click();
  void CheckBox2Click();
  void ComboBox1Change();

  void init_value_set();
  void init_lang_set();
  void init_lang_set2();
  void load_model();
  void save_model();
  void save_prompt();
  void load_prompt();
  void read_questions_from_excel();
  bool write_answers_to_excel();
  // Their work; the two above turn running out of memory there into the workbook's error.
  void read_questions_within_memory();
  void write_answers_within_memory();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ConnectHandlers();
  void ApplyCaptions(TCaptionSet set);
  void SetModelLabel();
  void CheckImportRange() const;
  void FormCreate();
  void FormClose();
  void FormDestroy();
  // Creates the chat engine, on the chat's workbench, unless it exists.
  void EnsureChatEngine();

  const std::shared_ptr<IUserDialogs> FDialogs;
  // What workers post runs on the UI thread until the window detaches it.
  std::shared_ptr<TQtUiDispatcher> FDispatcher;
  std::shared_ptr<TWorkbench> FWorkbench;

  std::string Conversation;
  std::string prompt_statement;
  std::int32_t QuestionIndex = 1;
  std::int32_t FValue1 = 0;
  std::int32_t FValue2 = 0;
  std::int32_t FValue3 = 0;
  std::int32_t FValue4 = 0;
  std::string FFileName;
  bool change_lang = false;
  std::shared_ptr<TChatter40> FChatter6Obj;
  bool FInFlight6 = false;
};

// The one main window, from its creation at program start to program end.
extern TForm1* Form1;
