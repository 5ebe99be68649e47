// Pictures of the main window in both languages, after a chat turn, and of the range
// picker, for a person to look at. Only when QV_SCREENSHOT_DIR names a folder; run it on
// a real display (Xvfb).

#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/MemoBox.h"
#include "app/SettingsFiles.h"
#include "app/open_excel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ApiMessages.h"
#include "tests/support/FakeOpenAIApi.h"
#include "tests/support/ScopedEnv.h"

namespace {

class Screenshot : public TWindowTest {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("QV_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    FFolder = folder;
  }
  void Save(QWidget& window, const char* name) {
    const std::filesystem::path path = FFolder / name;
    ASSERT_TRUE(window.grab().save(QString::fromStdString(path.string()))) << path;
  }
  std::filesystem::path FFolder;
};

TEST_F(Screenshot, MainWindowInBothLanguagesAndThePicker) {
  TForm1& form = OpenWindow();
  form.Memo1->SetText("Rate the answer from 1 to 5 and explain briefly.");
  Save(form, "shot-en.png");
  Click(form.CheckBox2);
  Save(form, "shot-ja.png");

  QTimer::singleShot(0, [this] {
    open_excel2->show();
    Save(*open_excel2, "shot-picker.png");
    open_excel2->close();
  });
  Click(form.Button11);
}

TEST_F(Screenshot, AFinishedChatTurnInTheLogBox) {
  FakeOpenAIApi api;
  const ScopedEnv user("USERNAME", "teacher");
  api.Server.SetReply("POST", "/v1/responses",
                  Reply(200, R"({"output_text":"4 of 5: the answer names both causes but gives )"
                             R"(no example for the second."})"));
  WriteBytes(SettingsFilePath(MODEL_FILE), "gpt-5");
  TForm1& form = OpenWindow();
  form.Memo1->SetText("How would you score: \"Rain and wind wear rocks down.\"");
  Click(form.Button6);
  WaitUntil([&] { return form.Button6->isEnabled(); });
  form.Memo1->SetText("And what is missing?");
  Save(form, "shot-chat.png");
}

}  // namespace
