#include "app/del_chatf.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "app/ControlPlacement.h"
#include "engine/ErrorText.h"
#include "app/GuardedCall.h"
#include "app/MemoBox.h"
#include "app/QtUiDispatcher.h"
#include "app/SettingsFiles.h"
#include "engine/Chatter.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int CLIENT_WIDTH = 1100;
constexpr int CLIENT_HEIGHT = 480;

}  // namespace

TForm1::TForm1(std::shared_ptr<IUserDialogs> dialogs)
    : FDialogs(std::move(dialogs)) {
  FDispatcher = std::make_shared<TQtUiDispatcher>(
      [dialogs = FDialogs](const std::string& message) {
        RunGuarded(*dialogs, [&] { dialogs->ShowMessage(message); });
      });
  FWorkbench = std::make_shared<TWorkbench>();
  FWorkbench->State = std::make_shared<TWorkbenchState>();
  FWorkbench->Ui = FDispatcher;
  FWorkbench->View = this;

  setWindowTitle(QStringLiteral("Quillvane_ver1.7.58S"));
  setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  CreateControls();
  ApplyCaptions(TCaptionSet::Design);
  ConnectHandlers();
  RunGuarded(*FDialogs, [this] { FormCreate(); });
}

TForm1::~TForm1() {
  // From here on nothing that a worker posts reaches this window: new posts are dropped,
  // and those still queued are discarded.
  FDispatcher->Detach();
  FormDestroy();
}

void TForm1::CreateControls() {
  Button1 = Place<QPushButton>(this, "Button1", {576, 105, 201, 22});
  Button2 = Place<QPushButton>(this, "Button2", {472, 215, 241, 22});
  Memo1 = Place<TMemoBox>(this, "Memo1", {40, 40, 409, 153});
  Memo2 = Place<TMemoBox>(this, "Memo2", {40, 275, 409, 166});
  Label1 = PlaceDefault<QLabel>(this, "Label1", {40, 15});
  Button3 = Place<QPushButton>(this, "Button3", {472, 435, 241, 22});
  Button4 = Place<QPushButton>(this, "Button4", {824, 156, 185, 22});
  Memo3 = Place<TMemoBox>(this, "Memo3", {784, 186, 276, 209});
  Button5 = Place<QPushButton>(this, "Button5", {824, 411, 185, 22});
  Button6 = Place<QPushButton>(this, "Button6", {160, 215, 241, 22});
  Label2 = Place<QLabel>(this, "Label2", {40, 250, 97, 17});
  // The model label sits on Label2 at (85, 0), reaching far beyond it; a child widget
  // would be clipped to Label2's width, so it is a sibling placed at that spot.
  Label4 = Place<QLabel>(this, "Label4", {40 + 85, 250 + 0, 300, 17});
  Button7 = Place<QPushButton>(this, "Button7", {472, 45, 241, 22});
  Button8 = Place<QPushButton>(this, "Button8", {824, 118, 185, 22});
  Button9 = Place<QPushButton>(this, "Button9", {1017, 15, 60, 22});
  Edit1 = Place<QLineEdit>(this, "Edit1", {624, 16, 384, 32});
  Button10 = Place<QPushButton>(this, "Button10", {1017, 45, 60, 22});
  ComboBox1 = Place<QComboBox>(this, "ComboBox1", {824, 45, 177, 32});
  Button11 = Place<QPushButton>(this, "Button11", {472, 146, 241, 22});
  Button12 = Place<QPushButton>(this, "Button12", {472, 346, 241, 22});
  CheckBox1 = Place<QCheckBox>(this, "CheckBox1", {504, 376, 241, 19});
  Button13 = Place<QPushButton>(this, "Button13", {576, 75, 201, 22});
  ProgressBar1 = Place<QProgressBar>(this, "ProgressBar1", {504, 245, 177, 10});
  Label3 = Place<QLabel>(this, "Label3", {561, 273, 96, 17});
  CheckBox2 = PlaceDefault<QCheckBox>(this, "CheckBox2", {957, 75});

  Edit1->hide();
  ComboBox1->hide();
  CheckBox1->setChecked(true);
  ProgressBar1->setOrientation(Qt::Horizontal);
  ProgressBar1->setRange(0, 10);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Label3->setText(QStringLiteral("Completed!"));
  Label3->hide();
  Label4->setText(QStringLiteral("Label4"));
  // Label2's caption may reach the model label's left edge; keep the two texts apart.
  Label4->setIndent(6);
}

void TForm1::ConnectHandlers() {
  const auto onClick = [this](QAbstractButton* button, void (TForm1::*handler)()) {
    ConnectGuardedClick(button, this, *FDialogs, handler);
  };
  onClick(Button1, &TForm1::Button1Click);
  onClick(Button2, &TForm1::Button2Click);
  onClick(Button3, &TForm1::Button3Click);
  onClick(Button4, &TForm1::Button4Click);
  onClick(Button5, &TForm1::Button5Click);
  onClick(Button6, &TForm1::Button6Click);
  onClick(Button7, &TForm1::Button7Click);
  onClick(Button8, &TForm1::Button8Click);
  onClick(Button9, &TForm1::Button9Click);
  onClick(Button10, &TForm1::Button10Click);
  onClick(Button11, &TForm1::Button11Click);
  onClick(Button12, &TForm1::Button12Click);
  onClick(Button13, &TForm1::Button13Click);
  onClick(CheckBox2, &TForm1::CheckBox2Click);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this,
          Guarded(*FDialogs, [this] { ComboBox1Change(); }));
}

void TForm1::ApplyCaptions(TCaptionSet set) {
  for (const TCaption& caption : MainWindowCaptions()) {
    auto* control = findChild<QWidget*>(QString::fromLatin1(caption.Control));
    SetCaption(control, QString::fromStdString(caption.Text(set)));
  }
  // These two have the toolkit's default size, which follows the caption.
  Label1->adjustSize();
  CheckBox2->adjustSize();
}

// IWorkbenchView

void TForm1::AddLogLine(const std::string& line) { Memo2->AddLine(line); }

void TForm1::SetProgressMax(int value) {
  // A bar whose range is 0 to 0 would turn into a busy indicator that never stops; a
  // batch with nothing to score shows an empty bar instead.
  ProgressBar1->setMaximum(std::max(value, 1));
}

void TForm1::SetProgressValue(int value) {
  // A value beyond the range fills the bar (or empties it) rather than being ignored.
  ProgressBar1->setValue(std::clamp(value, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TForm1::SetCompletedVisible(bool visible) { Label3->setVisible(visible); }

std::string TForm1::TakeInputText() {
  std::string text = Memo1->Text();
  Memo1->ClearLines();
  return text;
}

std::string TForm1::AppendToConversation(const std::string& entry) {
  Conversation += entry;
  return Conversation;
}

void TForm1::ScrollLogToEnd() {
  // Only the view moves: a selection the teacher made in the log stays.
  QScrollBar* bar = Memo2->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TForm1::ChatTurnEnded() {
  Button6->setEnabled(true);
  FInFlight6 = false;
}

// Creation, closing and destruction

void TForm1::FormCreate() {
  FWorkbench->State->SetCApiKeyVar2(ReadSettingsText(API_KEY_FILE).value_or(""));
  EnsureChatEngine();
  FInFlight6 = false;
  try {
    const auto aboutWriter = std::make_unique<TChatter40>(FWorkbench);
    change_lang = false;
    load_model();
    init_value_set();
    init_lang_set2();
    aboutWriter->Run2();
    AddLogLine(NewInquiryLine(false));
  } catch (...) {
    AddLogLine(DescribeCurrentException().Line());
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  RunGuarded(*FDialogs, [this] { FormClose(); });
  QWidget::closeEvent(event);
}

void TForm1::FormClose() { save_model(); }

void TForm1::FormDestroy() { FChatter6Obj.reset(); }

// State, captions and settings

void TForm1::init_value_set() {
  Memo1->ClearLines();
  Memo2->ClearLines();
  Memo3->ClearLines();
  Conversation.clear();
  // The chat turn that runs belonged to the transcript just emptied: it shows nothing more.
  FWorkbench->State->EndChatTurn();
  prompt_statement.clear();
  Label2->setText(QStringLiteral("From ChatGPT"));
  SetModelLabel();
  FWorkbench->State->ResetAsk();
  QuestionIndex = 1;
  FValue1 = 0;
  FValue2 = 0;
  FValue3 = 0;
  FValue4 = 0;
  ProgressBar1->setValue(0);
  Button2->setEnabled(true);
  Label3->hide();
}

void TForm1::SetModelLabel() {
  Label4->setText(QString::fromStdString("model: " + FWorkbench->State->Request_Model2()));
}

void TForm1::CheckBox2Click() {
  change_lang = !change_lang;
  init_lang_set();
}

void TForm1::init_lang_set() {
  ApplyCaptions(change_lang ? TCaptionSet::Japanese : TCaptionSet::English);
  AddLogLine(NewInquiryLine(change_lang));
}

void TForm1::init_lang_set2() { ApplyCaptions(TCaptionSet::StartUp); }

void TForm1::load_model() {
  FWorkbench->State->SetRequest_Model2(ReadSettingsText(MODEL_FILE).value_or("gpt-4"));
}

void TForm1::save_model() { WriteModelFile(FWorkbench->State->Request_Model2()); }

void TForm1::save_prompt() { WritePromptFile(prompt_statement); }

void TForm1::load_prompt() {
  const std::optional<std::string> prompt = ReadPromptFile();
  if (!prompt) return;
  Memo1->ClearLines();
  Memo1->SetText(*prompt);
}
