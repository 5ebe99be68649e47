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
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  const bool empty = document()->isEmpty();
  if (!empty || FHoldsOneEmptyLine) cursor.insertBlock();
  cursor.insertText(lines);
  FHoldsOneEmptyLine = empty && !FHoldsOneEmptyLine && lines.isEmpty();
  // The newest line stays in view, as in a log.
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TMemoBox::ClearLines() {
  clear();
  FHoldsOneEmptyLine = false;
}
