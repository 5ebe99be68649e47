// Start-up, captions in both languages, closing, and the settings files.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "app/Captions.h"
#include "app/MemoBox.h"
#include "app/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/NamedCase.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Checks what the main window shows and stores right after it opens, how the language check box
// swaps every caption and the new-inquiry log line, and how the key, model and prompt settings
// files are read and written. Every test opens a window through the fixture's OpenWindow and acts
// on its controls. It then reads back the workbench state, captions, log-box lines and recorded
// dialog messages. Settings files are prepared with WriteBytes before opening and inspected with
// ReadBytes, and the model file only appears after CloseWindow. A bad model file ends start-up
// with a log line, a bad key file gives a dialog, and folders in place of the files count as
// missing.
class MainWindowStart : public TWindowTest {};

TEST_F(MainWindowStart, WithoutSettingsFilesStartsEnglishWithGpt4AndSavesItOnClose) {
  TForm1& form = OpenWindow();

  // With no settings files the log holds exactly two lines, the title line and the English
  // new-inquiry line; ElementsAre fails on any extra line.
  EXPECT_THAT(Lines(form.Memo2), ElementsAre(StartsWith("Quillvane_ver1.7.58S"),
                                             "Please make a new inquiry."));
  EXPECT_EQ(form.windowTitle().toStdString(), "Quillvane_ver1.7.58S");
  EXPECT_EQ(form.size(), QSize(1100, 480));
  EXPECT_EQ(form.Workbench()->State->CApiKeyVar2(), "");
  EXPECT_EQ(form.Workbench()->State->Request_Model2(), "gpt-4");
  EXPECT_EQ(Caption(form.Label4), "model: gpt-4");
  // The question list starts with a single empty slot, slot 0, which is where the prompt goes once
  // it is set.
  EXPECT_EQ(form.Workbench()->State->AskSnapshot(), std::vector<std::string>{""});
  // MainWindowCaptions pairs each control's object name with its start-up caption; streaming the
  // name shows which control failed.
  for (const TCaption& caption : MainWindowCaptions()) {
    EXPECT_EQ(Caption(form.findChild<QWidget*>(caption.Control)), caption.StartUp)
        << caption.Control;
  }
  EXPECT_EQ(Caption(form.Label3), "Completed!");
  // Label3 already holds its completion text while it is hidden.
  EXPECT_FALSE(form.Label3->isVisible());
  EXPECT_FALSE(form.Edit1->isVisible());
  EXPECT_FALSE(form.ComboBox1->isVisible());
  EXPECT_EQ(form.ComboBox1->count(), 0);
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.CheckBox2->isChecked());
  EXPECT_TRUE(form.Button2->isEnabled());
  EXPECT_EQ(form.ProgressBar1->maximum(), 10);
  EXPECT_EQ(form.ProgressBar1->value(), 0);
  // Start-up falls back to gpt-4 without writing the model file.
  EXPECT_FALSE(std::filesystem::exists(SettingsFilePath(MODEL_FILE)));

  CloseWindow();
  // The model is written without a line break; the reading cases show nothing is trimmed, so a
  // break would become part of the model name.
  EXPECT_EQ(ReadBytes(SettingsFilePath(MODEL_FILE)), "gpt-4");
}

TEST_F(MainWindowStart, EveryControlSitsWhereTheLayoutPutsIt) {
  TForm1& form = OpenWindow();
  struct Place {
    const char* Control;
    QRect Geometry;
  };
  // Each entry is x, y, width, height inside the window, looked up by object name.
  const Place places[] = {
      {"Button1", {576, 105, 201, 22}},  {"Button2", {472, 215, 241, 22}},
      {"Memo1", {40, 40, 409, 153}},     {"Memo2", {40, 275, 409, 166}},
      {"Button3", {472, 435, 241, 22}},  {"Button4", {824, 156, 185, 22}},
      {"Memo3", {784, 186, 276, 209}},   {"Button5", {824, 411, 185, 22}},
      {"Button6", {160, 215, 241, 22}},  {"Label2", {40, 250, 97, 17}},
      {"Label4", {125, 250, 300, 17}},   {"Button7", {472, 45, 241, 22}},
      {"Button8", {824, 118, 185, 22}},  {"Button9", {1017, 15, 60, 22}},
      {"Edit1", {624, 16, 384, 32}},     {"Button10", {1017, 45, 60, 22}},
      {"ComboBox1", {824, 45, 177, 32}}, {"Button11", {472, 146, 241, 22}},
      {"Button12", {472, 346, 241, 22}}, {"CheckBox1", {504, 376, 241, 19}},
      {"Button13", {576, 75, 201, 22}},  {"ProgressBar1", {504, 245, 177, 10}},
      {"Label3", {561, 273, 96, 17}},
  };
  for (const Place& place : places) {
    const QWidget* control = form.findChild<QWidget*>(place.Control);
    // A renamed control fails here instead of being dereferenced as null.
    ASSERT_NE(control, nullptr) << place.Control;
    EXPECT_EQ(control->geometry(), place.Geometry) << place.Control;
  }
  // Default sizes: placed at their corner, as large as their captions need.
  EXPECT_EQ(form.Label1->pos(), QPoint(40, 15));
  EXPECT_EQ(form.CheckBox2->pos(), QPoint(957, 75));
  // CheckBox2 has no fixed size, so its size must equal its size hint; only its position is
  // pinned.
  EXPECT_EQ(form.CheckBox2->size(), form.CheckBox2->sizeHint());
}

TEST_F(MainWindowStart, LanguageSwitchAlternatesCaptionsAndWritesTheNewInquiryLine) {
  TForm1& form = OpenWindow();
  // The lambda reads through FForm rather than the captured form, so after the reopen at the end
  // it checks the window that is open then.
  const auto expectCaptions = [&](TCaptionSet set) {
    for (const TCaption& caption : MainWindowCaptions()) {
      EXPECT_EQ(Caption(FForm->findChild<QWidget*>(caption.Control)), caption.Text(set))
          << caption.Control;
    }
  };

  // Each click on CheckBox2 flips the language and appends the new-inquiry line in the new
  // language to the log.
  Click(form.CheckBox2);
  expectCaptions(TCaptionSet::Japanese);
  EXPECT_EQ(Lines(form.Memo2).back(), "新しい質問を入力して下さい.");

  Click(form.CheckBox2);
  expectCaptions(TCaptionSet::English);
  EXPECT_EQ(Caption(form.Button2), "Inquire to ChatGPT using an array");
  EXPECT_EQ(Caption(form.Button6), "Inquire to ChatGPT");
  EXPECT_EQ(Lines(form.Memo2).back(), "Please make a new inquiry.");

  // The reset in Japanese writes its line in Japanese and puts back only Label2's text.
  Click(form.CheckBox2);
  // Button3 resets: the log is emptied down to one Japanese line, and of all captions only Label2
  // returns to English, while Button3 and Label1 stay Japanese.
  Click(form.Button3);
  EXPECT_THAT(Lines(form.Memo2), ElementsAre("新しい質問を入力して下さい."));
  EXPECT_EQ(Caption(form.Label2), "From ChatGPT");
  EXPECT_EQ(Caption(form.Button3), "問合せや配列の初期化");
  EXPECT_EQ(Caption(form.Label1), "ユーザーからの質問");

  // Every start is English again.
  CloseWindow();
  // The language is not saved: the window closed in Japanese, yet the new one shows the start-up
  // captions.
  OpenWindow();
  expectCaptions(TCaptionSet::StartUp);
}

// Bytes go into a settings file as written; Value is the UTF-8 text the program must read back
// from it.
struct SettingsCase : TNamedCase {
  std::string Bytes;
  std::string Value;
};

class SettingsFileReading : public TWindowTest,
                            public ::testing::WithParamInterface<SettingsCase> {};

// Both files are read whole: nothing trimmed, a byte-order mark decides the encoding,
// and text that is not UTF-8 is in the legacy code page.
TEST_P(SettingsFileReading, GivesTheKeyAndTheModelAsWritten) {
  // The same bytes go into the key and the model file, so each encoding case checks both readers
  // at once.
  WriteBytes(SettingsFilePath(API_KEY_FILE), GetParam().Bytes);
  WriteBytes(SettingsFilePath(MODEL_FILE), GetParam().Bytes);
  TForm1& form = OpenWindow();
  EXPECT_EQ(form.Workbench()->State->CApiKeyVar2(), GetParam().Value);
  EXPECT_EQ(form.Workbench()->State->Request_Model2(), GetParam().Value);
  EXPECT_EQ(Caption(form.Label4), "model: " + GetParam().Value);
}

// The UTF-16 cases pass explicit lengths because their bytes contain zeros that would end a C
// string. The legacy byte E9 must come back as the two-byte UTF-8 sequence C3 A9. An empty file
// gives an empty model, not the gpt-4 fallback, so Label4 reads just "model: ".
INSTANTIATE_TEST_SUITE_P(
    Encodings, SettingsFileReading,
    ::testing::Values(
        SettingsCase{"PlainWithLineBreak", "gpt-4o\r\n", "gpt-4o\r\n"},
        SettingsCase{"Utf8Bom", "\xEF\xBB\xBFsk-\xE3\x81\x82", "sk-\xE3\x81\x82"},
        SettingsCase{"Utf16LeBom", std::string("\xFF\xFEs\0k\0-\0\x42\x30", 10),
                     "sk-\xE3\x81\x82"},
        SettingsCase{"Utf16BeBom", std::string("\xFE\xFF\0s\0k", 6), "sk"},
        SettingsCase{"LegacyCodePage", "caf\xE9", "caf\xC3\xA9"},
        SettingsCase{"Empty", "", ""}),
    CaseName);

// UTF-16 announced by its byte-order mark, but cut in the middle of a character.
const std::string kUndecodable("\xFF\xFE" "a", 3);

TEST_F(MainWindowStart, AnUnreadableModelFileEndsTheStartWithAnErrorLine) {
  WriteBytes(SettingsFilePath(MODEL_FILE), kUndecodable);
  TForm1& form = OpenWindow();

  // Start-up stops at the model read: the only log line is the error, with neither the title nor
  // the new-inquiry line.
  const std::vector<std::string> log = Lines(form.Memo2);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], StartsWith("EEncodingError: "));
  // The steps after the failing one did not run: the design texts stay.
  EXPECT_EQ(Caption(form.Button9), "APIキー");
  EXPECT_EQ(Caption(form.Label4), "Label4");
  // The model read error goes to the log only, never to a dialog.
  EXPECT_TRUE(FDialogs->Messages.empty());

  // Saving the model on close fails too; that is shown, and the window closes anyway.
  std::filesystem::remove(SettingsFilePath(MODEL_FILE));
  // A folder in place of the model file makes the write on close fail.
  std::filesystem::create_directory(SettingsFilePath(MODEL_FILE));
  CloseWindow();
  ASSERT_EQ(FDialogs->Messages.size(), 1u);
  // The one dialog message carries the model file's name, config2.txt.
  EXPECT_THAT(FDialogs->Messages[0], ::testing::HasSubstr("config2.txt"));
}

TEST_F(MainWindowStart, AnUnreadableKeyFileIsShownAndTheWindowStillOpens) {
  WriteBytes(SettingsFilePath(API_KEY_FILE), kUndecodable);
  TForm1& form = OpenWindow();
  // A bad key file, unlike a bad model file, is reported in a dialog naming config.txt.
  ASSERT_EQ(FDialogs->Messages.size(), 1u);
  EXPECT_THAT(FDialogs->Messages[0], ::testing::HasSubstr("config.txt"));
  // Nothing at all is logged, not even the title line, yet the window is shown.
  EXPECT_TRUE(Lines(form.Memo2).empty());
  EXPECT_TRUE(form.isVisible());
}

// A folder of a settings file's name is no file: the program starts as without one.
TEST_F(MainWindowStart, FoldersNamedLikeTheSettingsFilesCountAsMissing) {
  // All three settings names, prompt included, are taken by folders.
  for (const char* name : {API_KEY_FILE, MODEL_FILE, PROMPT_FILE}) {
    std::filesystem::create_directory(SettingsFilePath(name));
  }
  TForm1& form = OpenWindow();
  EXPECT_THAT(Lines(form.Memo2), ElementsAre(StartsWith("Quillvane_ver1.7.58S"),
                                             "Please make a new inquiry."));
  EXPECT_EQ(form.Workbench()->State->CApiKeyVar2(), "");
  EXPECT_EQ(form.Workbench()->State->Request_Model2(), "gpt-4");
  form.Memo1->SetText("typed");
  // Button13 loads the prompt; with a folder in its place the typed text stays and no dialog
  // appears.
  Click(form.Button13);
  EXPECT_EQ(form.Memo1->Text(), "typed");
  EXPECT_TRUE(FDialogs->Messages.empty());
}

TEST_F(MainWindowStart, PromptIsSavedWithByteOrderMarkAndLoadedBackWithoutIt) {
  TForm1& form = OpenWindow();
  // The input has an LF break, non-ASCII quotes and two trailing spaces.
  form.Memo1->SetText("Score 1-5.\nBe \xE2\x80\x9C" "fair\xE2\x80\x9D  ");
  Click(form.Button7);
  // Button7 saves the text with the break turned into CRLF and the trailing spaces kept.
  const std::string prompt = "Score 1-5.\r\nBe \xE2\x80\x9C" "fair\xE2\x80\x9D  ";
  // The saved file starts with the three-byte UTF-8 byte-order mark.
  EXPECT_EQ(ReadBytes(SettingsFilePath(PROMPT_FILE)), "\xEF\xBB\xBF" + prompt);

  Click(form.Button3);
  Click(form.Button13);
  // Button13 strips the mark; Text() joins lines with CRLF, so the box equals the saved text byte
  // for byte.
  EXPECT_EQ(form.Memo1->Text(), prompt);
  // Loading shows the prompt; only setting it makes it the prompt.
  EXPECT_EQ(form.Workbench()->State->AskAt(0), "");

  // A file written elsewhere without the mark reads the same.
  WriteBytes(SettingsFilePath(PROMPT_FILE), "plain");
  // Reading a file without the mark gives its text unchanged.
  Click(form.Button13);
  EXPECT_EQ(form.Memo1->Text(), "plain");
}

TEST_F(MainWindowStart, LoadingAMissingPromptLeavesTheInputBox) {
  TForm1& form = OpenWindow();
  form.Memo1->SetText("typed");
  // Without a prompt file, loading leaves the typed text in place.
  Click(form.Button13);
  EXPECT_EQ(form.Memo1->Text(), "typed");
}

}  // namespace
