// The main window's buttons: prompt, answers, reviews, reset, model and API key.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

#include "app/MemoBox.h"
#include "app/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainWindowActions : public TWindowTest {
 protected:
  void Type(const std::string& text) { FForm->Memo1->SetText(text); }
  std::vector<std::string> Questions() { return FForm->Workbench()->State->AskSnapshot(); }
  // What a finished batch leaves: one answer per question slot, slot 0 empty.
  void RecordAnswers(const std::vector<std::string>& answers) {
    RecordAnswerSlots(*FForm->Workbench()->State, answers);
  }
};

TEST_F(MainWindowActions, EmptyInputBoxChangesNothing) {
  TForm1& form = OpenWindow();
  Click(form.Button7);
  Click(form.Button1);
  // With an empty input box, neither button adds a slot or writes the prompt file, so only the
  // empty slot 0 remains.
  EXPECT_EQ(Questions(), std::vector<std::string>{""});
  EXPECT_FALSE(std::filesystem::exists(SettingsFilePath(PROMPT_FILE)));
}

TEST_F(MainWindowActions, PromptAndAnswersFillTheQuestionArrayInOrder) {
  TForm1& form = OpenWindow();
  Type("Grade it");
  Click(form.Button7);
  EXPECT_EQ(form.Memo1->Text(), "");
  // The second answer is typed with a bare LF, which is stored as CR LF, as the check below shows.
  for (const char* answer : {"first", "two\nlines", "  third  "}) {
    Type(answer);
    Click(form.Button1);
    EXPECT_EQ(form.Memo1->Text(), "");
  }
  // Lines are joined by CR LF, nothing is trimmed, and a prompt set later replaces slot 0.
  Type("Grade it again");
  Click(form.Button7);
  EXPECT_THAT(Questions(), ElementsAre("Grade it again", "first", "two\r\nlines", "  third  "));

  // The question listing shows every slot in Memo3, one line per line of text, so the two-line
  // answer takes two lines.
  Click(form.Button4);
  EXPECT_THAT(Lines(form.Memo3),
              ElementsAre("Grade it again", "first", "two", "lines", "  third  "));
  Click(form.Button8);
  EXPECT_THAT(Lines(form.Memo3), ElementsAre("Grade it again"));

  // The next answer goes to slot 4; a reset starts over at slot 1.
  Type("fourth");
  Click(form.Button1);
  // The prompt slot plus four answers.
  EXPECT_EQ(Questions().size(), 5u);
  Click(form.Button3);
  EXPECT_EQ(Questions(), std::vector<std::string>{""});
  Type("again first");
  Click(form.Button1);
  EXPECT_THAT(Questions(), ElementsAre("", "again first"));
}

TEST_F(MainWindowActions, AnswerListingPairsEachQuestionWithItsAnswer) {
  TForm1& form = OpenWindow();
  Click(form.Button5);
  EXPECT_THAT(Lines(form.Memo3), IsEmpty());

  Type("P");
  Click(form.Button7);
  Type("A1");
  Click(form.Button1);
  // Answer slot 0 stays empty, and "R1" answers question slot 1.
  RecordAnswers({"", "R1"});
  Click(form.Button5);
  // Each slot prints its question and its answer, followed by a " " line. Slot 0 prints "P", "", "
  // ", and slot 1 prints "A1", "R1", " ".
  EXPECT_THAT(Lines(form.Memo3), ElementsAre("P", "", " ", "A1", "R1", " "));
  EXPECT_THAT(FDialogs->Messages, IsEmpty());

  // The reset keeps the answers but not the questions: the listing stops at slot 1.
  Click(form.Button3);
  Click(form.Button5);
  // Slot 0 lists as before. Reaching slot 1 then fails because the questions now have one slot
  // while the answers still have two. The failure ends the listing and shows up as one message
  // box.
  EXPECT_THAT(Lines(form.Memo3), ElementsAre("", "", " "));
  ASSERT_EQ(FDialogs->Messages.size(), 1u);
  EXPECT_THAT(FDialogs->Messages[0], ::testing::HasSubstr("out of range"));
}

TEST_F(MainWindowActions, ResetClearsTheBoxesAndEnablesTheBatchButton) {
  TForm1& form = OpenWindow();
  Type("left over");
  form.Memo3->SetText("review");
  // These lines fake what a finished batch leaves behind, so the test can see the reset undo each
  // part.
  form.Button2->setEnabled(false);
  form.Label3->show();
  Click(form.Button3);
  EXPECT_EQ(form.Memo1->Text(), "");
  EXPECT_EQ(form.Memo3->Text(), "");
  EXPECT_THAT(Lines(form.Memo2), ElementsAre("Please make a new inquiry."));
  EXPECT_TRUE(form.Button2->isEnabled());
  EXPECT_FALSE(form.Label3->isVisible());
}

TEST_F(MainWindowActions, ModelChooserToggledOpensWithTenModelsAndNoneSelected) {
  TForm1& form = OpenWindow();
  Click(form.Button10);
  EXPECT_TRUE(form.ComboBox1->isVisible());
  Click(form.Button10);
  EXPECT_FALSE(form.ComboBox1->isVisible());
  Click(form.Button10);
  QStringList models;
  for (int i = 0; i < form.ComboBox1->count(); ++i) models << form.ComboBox1->itemText(i);
  EXPECT_EQ(models.join(','), "gpt-4o,gpt-5,gpt-5-mini,gpt-5-nano,o3,o4-mini,gpt-4.1,"
                              "gpt-4.1-mini,gpt-4.1-nano,gpt-3.5-turbo");
  // Index -1 means the list was filled without a current item.
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  // Refilling chose nothing.
  EXPECT_EQ(form.Workbench()->State->Request_Model2(), "gpt-4");
}

TEST_F(MainWindowActions, ChoosingAModelSetsTheLabelsInEitherLanguageAndIsSavedOnClose) {
  TForm1& form = OpenWindow();
  // Japanese is chosen here, yet the two labels below are in English. The labels read the same in
  // either language.
  Click(form.CheckBox2);  // Japanese
  Click(form.Button10);
  form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("o3"));
  EXPECT_EQ(form.Workbench()->State->Request_Model2(), "o3");
  EXPECT_FALSE(form.ComboBox1->isVisible());
  EXPECT_EQ(Caption(form.Label4), "model: o3");
  EXPECT_EQ(Caption(form.Label2), "From ChatGPT");
  CloseWindow();
  // The chosen model reaches the model file only when the window closes.
  EXPECT_EQ(ReadBytes(SettingsFilePath(MODEL_FILE)), "o3");
}

TEST_F(MainWindowActions, KeyEditorWithoutKeyFileWritesAnEmptyOwnerOnlyFile) {
  TForm1& form = OpenWindow();
  // A key held only in memory gives way to the editor's empty text once the editor is closed.
  form.Workbench()->State->SetCApiKeyVar2("old");
  Click(form.Button9);
  EXPECT_TRUE(form.Edit1->isVisible());
  EXPECT_EQ(form.Edit1->text().toStdString(), "");
  Click(form.Button9);
  EXPECT_FALSE(form.Edit1->isVisible());
  EXPECT_EQ(form.Workbench()->State->CApiKeyVar2(), "");
  const std::filesystem::path path = SettingsFilePath(API_KEY_FILE);
  EXPECT_EQ(ReadBytes(path), "");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Owner read and write only; group and others get nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(MainWindowActions, KeyEditorShowsTheStoredKeyAndSavesTheEditedOne) {
  // The file begins with a UTF-8 byte order mark. The editor does not show it, and the saved key
  // is written without it.
  WriteBytes(SettingsFilePath(API_KEY_FILE), "\xEF\xBB\xBFsk-old");
  TForm1& form = OpenWindow();
  Click(form.Button9);
  EXPECT_EQ(form.Edit1->text().toStdString(), "sk-old");
  form.Edit1->clear();
  QTest::keyClicks(form.Edit1, "sk-new");
  Click(form.Button9);
  EXPECT_EQ(ReadBytes(SettingsFilePath(API_KEY_FILE)), "sk-new");
  EXPECT_EQ(form.Workbench()->State->CApiKeyVar2(), "sk-new");
}

TEST_F(MainWindowActions, KeyThatCannotBeSavedKeepsTheEditorOpenAndTheOldKey) {
  TForm1& form = OpenWindow();
  form.Workbench()->State->SetCApiKeyVar2("kept");
  Click(form.Button9);
  // A directory at the key file's path makes the save fail. The message then names config.txt, the
  // editor stays open, and the key in memory stays as it was.
  std::filesystem::create_directory(SettingsFilePath(API_KEY_FILE));
  form.Edit1->setText("lost");
  Click(form.Button9);
  ASSERT_EQ(FDialogs->Messages.size(), 1u);
  EXPECT_THAT(FDialogs->Messages[0], ::testing::HasSubstr("config.txt"));
  EXPECT_TRUE(form.Edit1->isVisible());
  EXPECT_EQ(form.Workbench()->State->CApiKeyVar2(), "kept");
}

}  // namespace
