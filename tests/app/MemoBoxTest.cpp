// Multi-line boxes as lists of lines, and the export's file name.

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "app/MemoBox.h"
#include "app/WorkbookCopyName.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/NamedCase.h"

namespace {

// Added lines go in one by one with AddLine; Text is what Text() must return afterwards.
struct MemoCase : TNamedCase {
  std::string Start;  // set as the text first (unless empty)
  std::vector<std::string> Added;
  std::string Text;
};

class MemoBoxLines : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoBoxLines, TextIsTheLinesJoinedByCrLf) {
  QWidget parent;
  TMemoBox box(&parent);
  // An empty Start skips SetText, so the box begins with no lines and the first AddLine gets no
  // leading break.
  if (!GetParam().Start.empty()) box.SetText(GetParam().Start);
  for (const std::string& line : GetParam().Added) box.AddLine(line);
  EXPECT_EQ(box.Text(), GetParam().Text);
}

// Three empty-or-blank lines give two CRLFs. LF, CRLF and a lone CR all become CRLF. A line
// separator at the end of an added line leaves a trailing CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoBoxLines,
    ::testing::Values(
        MemoCase{"OneLine", "", {"x"}, "x"},
        // Empty lines count as lines, also the first one.
        MemoCase{"EmptyLinesFirst", "", {"", "", " "}, "\r\n\r\n "},
        MemoCase{"EmptyThenText", "", {"", "x"}, "\r\nx"},
        MemoCase{"AfterTypedText", "typed", {"cell"}, "typed\r\ncell"},
        MemoCase{"LineBreaksOfAnyKind", "a\nb", {"c\r\nd", "e\rf"}, "a\r\nb\r\nc\r\nd\r\ne\r\nf"},
        // What Shift+Return types: a line break within a paragraph.
        MemoCase{"LineSeparator", "a\xE2\x80\xA8" "b", {"c\xE2\x80\xA8"}, "a\r\nb\r\nc\r\n"},
        // Characters that a plain-text conversion would change stay as they are.
        MemoCase{"NoBreakSpaceAndTab", "", {"a\xC2\xA0" "b\tc"}, "a\xC2\xA0" "b\tc"}),
    CaseName);

TEST(MemoBoxLines, ShiftReturnStartsALineLikeReturn) {
  QWidget parent;
  TMemoBox box(&parent);
  QTest::keyClicks(&box, "a");
  // Shift+Return puts a line separator rather than a paragraph break into the text widget, yet
  // Text() reports both as CRLF.
  QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&box, "b");
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClicks(&box, "c");
  EXPECT_EQ(box.Text(), "a\r\nb\r\nc");
}

TEST(MemoBoxLines, ClearingLeavesNoLines) {
  QWidget parent;
  TMemoBox box(&parent);
  box.AddLine("");
  // After ClearLines the box has no lines, so the empty line added before leaves no leading CRLF.
  box.ClearLines();
  box.AddLine("x");
  EXPECT_EQ(box.Text(), "x");
}

// A selection in "first" / "second", by the cursor's anchor and position.
struct SelectionCase : TNamedCase {
  // Positions count the break as one character: "first" is 0..5, the break is at 5 and "second"
  // runs from 6 to 12.
  int Anchor;
  int Position;
};

class MemoBoxSelection : public ::testing::TestWithParam<SelectionCase> {};

// The teacher can copy out of the log while lines keep arriving.
TEST_P(MemoBoxSelection, SurvivesAnAddedLine) {
  QWidget parent;
  TMemoBox box(&parent);
  box.SetText("first\nsecond");
  QTextCursor selection(box.document());
  selection.setPosition(GetParam().Anchor);
  selection.setPosition(GetParam().Position, QTextCursor::KeepAnchor);
  box.setTextCursor(selection);
  const std::string selected = box.textCursor().selectedText().toStdString();

  // AddLine must leave an existing selection's anchor, position and text as they were.
  box.AddLine("third");
  EXPECT_EQ(box.Text(), "first\r\nsecond\r\nthird");
  EXPECT_EQ(box.textCursor().anchor(), GetParam().Anchor);
  EXPECT_EQ(box.textCursor().position(), GetParam().Position);
  EXPECT_EQ(box.textCursor().selectedText().toStdString(), selected);
}

// 12 is the end of the text: five letters, one break, six letters. "WithinALine" selects "irs".
INSTANTIATE_TEST_SUITE_P(Selections, MemoBoxSelection,
                         ::testing::Values(SelectionCase{"WithinALine", 1, 4},
                                           SelectionCase{"Backwards", 4, 1},
                                           SelectionCase{"UpToTheEnd", 6, 12},
                                           SelectionCase{"BackwardsFromTheEnd", 12, 3},
                                           SelectionCase{"Everything", 0, 12}),
                         CaseName);

TEST(MemoBoxLines, WithoutASelectionTheCursorFollowsTheNewestLine) {
  QWidget parent;
  TMemoBox box(&parent);
  box.SetText("first");
  box.moveCursor(QTextCursor::Start);
  // The cursor starts at the beginning with no selection, so AddLine moves it to the end.
  box.AddLine("second");
  EXPECT_FALSE(box.textCursor().hasSelection());
  // characterCount includes the final paragraph separator, so the last cursor position is one
  // less.
  EXPECT_EQ(box.textCursor().position(), box.document()->characterCount() - 1);
}

TEST(WorkbookCopyName, PutsTwoBeforeTheExtension) {
  // "2" goes before the last dot of the file name only; a dot in a folder name is no extension,
  // and without an extension "2" goes at the end.
  const std::pair<std::string, std::string> cases[] = {
      {"/data/answers.xlsx", "/data/answers2.xlsx"},
      {"/data/old.book.xls", "/data/old.book2.xls"},
      {"/data.v1/answers", "/data.v1/answers2"},
      {"answers.xlsm", "answers2.xlsm"},
  };
  for (const auto& [source, copy] : cases) EXPECT_EQ(WorkbookCopyName(source), copy) << source;
}

}  // namespace
