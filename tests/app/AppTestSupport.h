#pragma once
// Shared pieces of the window tests: dialogs that the test answers, the settings files
// beside the test binary kept out of the way, and a shown main window.

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/UserDialogs.h"
#include "app/del_chatf.h"
#include "tests/support/TestFiles.h"

class TMemoBox;

// Records every message box; answers file dialogs from a script (cancel when empty).
// A hook may act while a message box is "open", as a modal box would block the caller.
class TFakeDialogs : public IUserDialogs {
 public:
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> OpenFileName(const std::string& filter) override;

  std::vector<std::string> Messages;
  std::vector<std::string> Filters;
  std::deque<std::optional<std::string>> FileAnswers;
};

// Moves the settings files beside the binary aside and brings them back afterwards.
class TSettingsFilesGuard {
 public:
  TSettingsFilesGuard();
  ~TSettingsFilesGuard();
  TSettingsFilesGuard(const TSettingsFilesGuard&) = delete;
  TSettingsFilesGuard& operator=(const TSettingsFilesGuard&) = delete;

 private:
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> FSaved;
};

// The lines of a multi-line box (its text split at CR LF).
std::vector<std::string> Lines(const TMemoBox* box);
std::string Caption(const QWidget* control);

void Click(QAbstractButton* button);
// Leaves exactly `answers` in the answer array, as a finished batch would.
void RecordAnswerSlots(TWorkbenchState& state, const std::vector<std::string>& answers);
// Processes events until `done` holds; fails the test after a generous limit.
void WaitUntil(const std::function<bool()>& done);

// A fixture with the settings files out of the way and a fake for every dialog.
class TWindowTest : public ::testing::Test {
 protected:
  // Makes and shows a main window (settings files are read now).
  TForm1& OpenWindow();
  void CloseWindow();  // closes it like the close box and destroys it
  // The window's log after its two start-up lines.
  std::vector<std::string> LogAfterStart() const;

  TSettingsFilesGuard FSettings;
  std::shared_ptr<TFakeDialogs> FDialogs = std::make_shared<TFakeDialogs>();
  std::unique_ptr<TForm1> FForm;
};
