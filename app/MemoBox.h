#pragma once
// A multi-line text box seen as a list of lines: its text is its lines joined by CR LF
// (no line break after the last one), and adding a text adds it as the last line.
// Words wrap at the box's width.

#include <QPlainTextEdit>
#include <string>

class TMemoBox : public QPlainTextEdit {
 public:
  explicit TMemoBox(QWidget* parent);

  // The lines joined by "\r\n".
  std::string Text() const;
  // Replaces the whole content; line breaks of any kind (CR LF, LF, CR) start new lines.
  void SetText(const std::string& text);
  // Adds `line` as the last line (a text with line breaks adds several). Text that the
  // teacher has selected stays selected; without a selection the box shows the new line.
  void AddLine(const std::string& line);
  // Leaves no lines at all.
  void ClearLines();

 private:
  // An empty box and a box holding one empty line look alike in the document; the next
  // added line follows the empty line only in the second case.
  bool FHoldsOneEmptyLine = false;
};
