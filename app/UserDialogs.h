#pragma once
// The dialogs the windows open: message boxes and the file-open dialog. The windows reach
// them through this interface so that a test can answer them.

#include <optional>
#include <string>

class QWidget;

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;
  // A modal message box with one button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A modal file-open dialog; `filter` in the toolkit's form ("Excel Files (*.xls ...)").
  // Returns the chosen path, or nothing when the dialog was cancelled.
  virtual std::optional<std::string> OpenFileName(const std::string& filter) = 0;
};

// The toolkit's own dialogs, over the window that is active when they open.
class TQtUserDialogs : public IUserDialogs {
 public:
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> OpenFileName(const std::string& filter) override;
};
