/*
 * Implements the shared window-test pieces: a dialog fake driven by a script, a guard that moves
 * the settings files aside for one test, helpers that read text from controls, and the main-window
 * fixture. In TWindowTest the guard is declared first, so it clears the files before OpenWindow
 * reads them. Because members are destroyed in reverse order, the guard is also destroyed last. It
 * restores the files only after the form and the dialog fake are gone.
 */
#include "tests/app/AppTestSupport.h"

#include <QLabel>
#include <QTest>

#include "app/MemoBox.h"
#include "app/SettingsFiles.h"

void TFakeDialogs::ShowMessage(const std::string& text) { Messages.push_back(text); }

std::optional<std::string> TFakeDialogs::OpenFileName(const std::string& filter) {
  Filters.push_back(filter);
  // An empty script answers like a cancelled dialog. Each scripted answer is used once, in the
  // order given.
  if (FileAnswers.empty()) return std::nullopt;
  std::optional<std::string> answer = FileAnswers.front();
  FileAnswers.pop_front();
  return answer;
}

TSettingsFilesGuard::TSettingsFilesGuard() {
  for (const char* name : {API_KEY_FILE, MODEL_FILE, PROMPT_FILE}) {
    const std::filesystem::path path = SettingsFilePath(name);
    std::optional<std::string> saved;
    // A file that did not exist is recorded as nullopt, so the destructor only deletes what the
    // test created.
    if (std::filesystem::exists(path)) {
      saved = ReadBytes(path);
      std::filesystem::remove(path);
    }
    FSaved.emplace_back(path, std::move(saved));
  }
}

TSettingsFilesGuard::~TSettingsFilesGuard() {
  for (const auto& [path, saved] : FSaved) {
    // This overload reports errors through the code instead of throwing, so a missing file cannot
    // throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (saved) WriteBytes(path, *saved);
  }
}

std::vector<std::string> Lines(const TMemoBox* box) {
  const std::string text = box->Text();
  std::vector<std::string> lines;
  // An empty box gives no lines rather than one empty line. A trailing CR LF still gives a last
  // empty line: "a\r\n" becomes {"a", ""}.
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    // On the last piece `end` is npos, so the length reaches past the end and substr takes the
    // rest.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

std::string Caption(const QWidget* control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(control))
    return button->text().toStdString();
  if (const auto* label = qobject_cast<const QLabel*>(control))
    return label->text().toStdString();
  return "<no caption>";
}

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void RecordAnswerSlots(TWorkbenchState& state, const std::vector<std::string>& answers) {
  const TBatchId batch = state.BeginBatch();
  state.ResizeAns(batch, answers.size());
  for (std::size_t i = 0; i < answers.size(); ++i) state.SetAnsAt(batch, i, answers[i]);
}

void WaitUntil(const std::function<bool()>& done) {
  // The limit is 60 seconds of event processing.
  ASSERT_TRUE(QTest::qWaitFor(done, 60000)) << "gave up waiting";
}

TForm1& TWindowTest::OpenWindow() {
  FForm = std::make_unique<TForm1>(FDialogs);
  FForm->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
  return *FForm;
}

void TWindowTest::CloseWindow() {
  FForm->close();
  FForm.reset();
}

std::vector<std::string> TWindowTest::LogAfterStart() const {
  const std::vector<std::string> lines = Lines(FForm->Memo2);
  // This assumes the log has at least its two start-up lines.
  return {lines.begin() + 2, lines.end()};
}
