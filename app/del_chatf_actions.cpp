// The main window's buttons: prompt, answers typed one by one, reviews, reset, API key,
// model and the batch launch.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <thread>

#include "app/MemoBox.h"
#include "app/SettingsFiles.h"
#include "app/del_chatf.h"
#include "engine/BatchWorker.h"
#include "platform/Exception.h"

namespace {

constexpr const char* kModels[] = {"gpt-4o",  "gpt-5",        "gpt-5-mini",   "gpt-5-nano",
                                   "o3",      "o4-mini",      "gpt-4.1",      "gpt-4.1-mini",
                                   "gpt-4.1-nano", "gpt-3.5-turbo"};

}  // namespace

void TForm1::Button7Click() {
  const std::string text = Memo1->Text();
  if (text.empty()) return;
  prompt_statement = text;
  FWorkbench->State->SetAskAt(0, text);
  Memo1->ClearLines();
  save_prompt();
}

void TForm1::Button13Click() { load_prompt(); }

void TForm1::Button8Click() {
  Memo3->ClearLines();
  Memo3->AddLine(prompt_statement);
}

void TForm1::Button1Click() {
  const std::string text = Memo1->Text();
  if (text.empty()) return;
  FWorkbench->State->SetAskAt(static_cast<std::size_t>(QuestionIndex), text);
  ++QuestionIndex;
  Memo1->ClearLines();
}

void TForm1::Button4Click() {
  Memo3->ClearLines();
  for (const std::string& question : FWorkbench->State->AskSnapshot()) Memo3->AddLine(question);
}

void TForm1::Button5Click() {
  Memo3->ClearLines();
  const std::vector<std::string> questions = FWorkbench->State->AskSnapshot();
  const std::vector<std::string> answers = FWorkbench->State->AnsSnapshot();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // A reset keeps the answers but shortens the questions: the listing stops there.
    if (i >= questions.size()) {
      throw EArgumentOutOfRangeException("Index " + std::to_string(i) +
                                         " is out of range of the question array");
    }
    Memo3->AddLine(questions[i]);
    Memo3->AddLine(answers[i]);
    Memo3->AddLine(" ");
  }
}

void TForm1::Button3Click() {
  init_value_set();
  AddLogLine(NewInquiryLine(change_lang));
}

void TForm1::Button9Click() {
  if (!Edit1->isHidden()) {
    const std::string key = Edit1->text().toStdString();
    WriteApiKeyFile(key);
    Edit1->hide();
    FWorkbench->State->SetCApiKeyVar2(key);
  } else {
    const std::string key = ReadSettingsText(API_KEY_FILE).value_or("");
    Edit1->show();
    Edit1->setText(QString::fromStdString(key));
  }
}

void TForm1::Button10Click() {
  if (!ComboBox1->isHidden()) {
    ComboBox1->hide();
    return;
  }
  {
    // Refilling is no choice of the teacher's.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->clear();
    for (const char* model : kModels) ComboBox1->addItem(QString::fromLatin1(model));
    ComboBox1->setCurrentIndex(-1);
  }
  ComboBox1->show();
}

void TForm1::ComboBox1Change() {
  if (ComboBox1->currentIndex() < 0) return;
  FWorkbench->State->SetRequest_Model2(ComboBox1->currentText().toStdString());
  ComboBox1->hide();
  Label2->setText(QStringLiteral("From ChatGPT"));
  SetModelLabel();
}

void TForm1::Button2Click() {
  // Claimed here on the UI thread, so that a reset right after this click already ends
  // the batch. The worker shares the workbench, so it may outlive this window; what it
  // posts after the window is gone is dropped.
  std::thread([batch = ClaimBatch(*FWorkbench)] { RunBatchWorker(batch); }).detach();
  Button2->setEnabled(false);
}
