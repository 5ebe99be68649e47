#include "app/MemoBox.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

QString ToDocumentLines(const std::string& text) {
  QString lines = QString::fromStdString(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QChar(u'\r'), QChar(u'\n'));
  return lines;
}

}  // namespace

TMemoBox::TMemoBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Any edit makes the document tell the truth again; AddLine sets the flag afterwards.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { FHoldsOneEmptyLine = false; });
}

std::string TMemoBox::Text() const {
  // The raw text keeps every character as typed; blocks are separated by U+2029, and a
  // line started with Shift+Return within a block by U+2028.
  QString text = document()->toRawText();
  text.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
  text.replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
  return text.toStdString();
}

void TMemoBox::SetText(const std::string& text) {
  setPlainText(ToDocumentLines(text));
  FHoldsOneEmptyLine = false;
}

void TMemoBox::AddLine(const std::string& line) {
  const QString lines = ToDocumentLines(line);
  const QTextCursor teacher = textCursor();
  const int anchor = teacher.anchor();
  const int position = teacher.position();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  const bool empty = document()->isEmpty();
  if (!empty || FHoldsOneEmptyLine) cursor.insertBlock();
  cursor.insertText(lines);
  FHoldsOneEmptyLine = empty && !FHoldsOneEmptyLine && lines.isEmpty();
  if (!teacher.hasSelection()) {
    // The newest line stays in view, as in a log.
    setTextCursor(cursor);
    ensureCursorVisible();
  } else if (textCursor().anchor() != anchor || textCursor().position() != position) {
    // Text selected up to the end would have taken in the added line: the teacher's
    // selection stays what it was (and the view where it is otherwise).
    QTextCursor kept(document());
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(kept);
  }
}

void TMemoBox::ClearLines() {
  clear();
  FHoldsOneEmptyLine = false;
}
