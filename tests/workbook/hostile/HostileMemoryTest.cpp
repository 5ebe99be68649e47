// Workbooks of hostile shapes (a long comment around the rows or in another part, one long
// cell or format text, millions of small elements, sheets an insert rewrites) opened, read and exported in a child process whose address space
// allows the memory budget and a small margin above what the process already maps: each is
// refused by the budget as too large, or opens, reads and exports within that limit. Memory
// never runs out first. The workbooks are streamed into small zips when the test runs.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <string>

#include "tests/support/HostileSheets.h"
#include "tests/support/TestFiles.h"
#include "workbook/CheckedCopy.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space, and their allocators abort rather than
// fail an allocation: the children run without a limit.
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

constexpr std::uint64_t kMiB = 1 << 20;
// The heap's and the libraries' slack above what the budget charges.
constexpr std::uint64_t kMargin = 48 * kMiB;
constexpr std::uint64_t kBudget = 96 * kMiB;

std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs fn() in a child process whose address space is limited to `limit`: what it returns,
// "refused: <message>" for an EWorkbookError, "out of memory", or how the child ended.
template <typename Fn>
std::string InChild(std::uint64_t limit, Fn&& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string outcome;
    if (kLimitAddressSpace) {
      const rlimit cap{limit, limit};
      setrlimit(RLIMIT_AS, &cap);
    }
    try {
      outcome = fn();
    } catch (const EWorkbookError& error) {
      outcome = "refused: " + error.Message();
    } catch (const std::bad_alloc&) {
      outcome = "out of memory";
    }
    const ssize_t written = write(fds[1], outcome.data(), outcome.size());
    _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string outcome;
  char buffer[512];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "no child";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return outcome;
}

// What became of the workbook opened, read and exported with a budget: "opened" or as
// InChild tells.
std::string OpenInChild(const std::filesystem::path& file, std::uint64_t budget, std::uint64_t limit) {
  const std::string bytes = ReadBytes(file);
  return InChild(limit, [&] {
    auto book = std::make_unique<xlsx::XlsxWorkbook>(std::make_shared<const std::string>(bytes), budget);
    for (int row = 1; row <= book->RowCount(); ++row) {
      for (int col = 1; col <= std::min(book->ColCount(), 3); ++col) (void)book->CellText(row, col);
    }
    // An export as the program makes it: a column of answers inserted at B, the copy
    // checked against the source.
    ExportEdits edits{file, 1, std::max(book->RowCount(), 1), 2, 1, {}};
    book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
    for (int row = 1; row <= std::min(edits.lastRow, 3); ++row) {
      edits.written.push_back({row, 2, "Score " + std::to_string(row)});
      book->SetCellText(row, 2, edits.written.back().text);
    }
    const std::filesystem::path copy = file.parent_path() / "hostile2.xlsx";
    SaveCheckedCopy(std::move(book), copy, edits);
    std::filesystem::remove(copy);
    return std::string("opened");
  });
}

// A1, B1 and A2 of the workbook opened as the program opens it, read once `held` bytes more
// are taken; "no room" when they cannot be; or as InChild tells.
std::string ReadInChild(const std::filesystem::path& file, std::uint64_t limit, std::uint64_t held) {
  return InChild(limit, [&] {
    const std::unique_ptr<Workbook> book = Workbook::Open(file);
    std::string ballast;
    try {
      ballast.assign(held, 'x');
    } catch (const std::bad_alloc&) {
      return std::string("no room");
    }
    return book->CellText(1, 1) + " " + book->CellText(1, 2) + " " + book->CellText(2, 1);
  });
}

TEST(HostileMemory, EachShapeIsRefusedOrOpensWithinTheBudget) {
  const struct {
    HostileShape shape;
    std::uint64_t size;
    const char* expected;  // "opened" or "refused"
  } cases[] = {
      // Held once, with room for an export: within the budget, or refused.
      {HostileShape::CommentAfterRows, kBudget / 4, "opened"},
      {HostileShape::CommentAfterRows, kBudget * 9 / 10, "refused"},
      {HostileShape::CommentWithDoctype, kBudget / 4, "opened"},
      {HostileShape::CommentWithDoctype, kBudget * 9 / 10, "refused"},
      // Copied to be parsed, then made into a text and decoded when read.
      {HostileShape::LongCellText, kBudget / 10, "opened"},
      {HostileShape::LongCellText, kBudget / 2, "refused"},
      // Each cell given its position in the tree, and indexed.
      {HostileShape::CellsWithoutPositions, 200'000, "opened"},
      {HostileShape::CellsWithoutPositions, 1'500'000, "refused"},
      // Trees of many small elements, charged as pugixml builds them.
      {HostileShape::ExtensionsAfterRows, 200'000, "opened"},
      {HostileShape::ExtensionsAfterRows, 1'500'000, "refused"},
      {HostileShape::MergedRanges, 200'000, "opened"},
      {HostileShape::MergedRanges, 1'500'000, "refused"},
      {HostileShape::EmptySharedStrings, 200'000, "opened"},
      {HostileShape::EmptySharedStrings, 1'500'000, "refused"},
      // Four sheets parsed whole and written anew, then read from the source and the copy.
      {HostileShape::RewrittenSheetsWithComments, kBudget / 32, "opened"},
      {HostileShape::RewrittenSheetsWithComments, kBudget / 4, "refused"},
      // Parts parsed from a copy of their text, or whose text a value is copied from.
      {HostileShape::LongFormatCode, kBudget / 8, "opened"},
      {HostileShape::LongFormatCode, kBudget * 3 / 4, "refused"},
      {HostileShape::CommentInWorkbookPart, kBudget / 8, "opened"},
      {HostileShape::CommentInWorkbookPart, kBudget * 3 / 4, "refused"},
      {HostileShape::CommentInContentTypes, kBudget / 8, "opened"},
      {HostileShape::CommentInContentTypes, kBudget * 3 / 4, "refused"},
      {HostileShape::CommentInRelationships, kBudget / 8, "opened"},
      {HostileShape::CommentInRelationships, kBudget * 3 / 4, "refused"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ShapeName(c.shape)) + ", " + std::to_string(c.size));
    const std::filesystem::path file = dir / "hostile.xlsx";
    WriteHostileWorkbook(file, c.shape, c.size);
    ASSERT_LT(std::filesystem::file_size(file), 1 * kMiB);
    const std::string outcome = OpenInChild(file, kBudget, MappedBytes() + kBudget + kMargin);
    EXPECT_EQ(outcome.substr(0, outcome.find(':')), c.expected) << outcome;
    if (outcome.starts_with("refused")) {
      EXPECT_NE(outcome.find("too large"), std::string::npos) << outcome;
    }
  }
}

// A cell of many elements after its value, read while the program holds more and more: the
// heap running out while the cell's copy is parsed is the workbook's size, never an empty
// cell, nor a fault of the text.
TEST(HostileMemory, ACellThatMemoryCannotHoldIsTooLargeNeverEmpty) {
  if (!kLimitAddressSpace) GTEST_SKIP() << "needs a limited address space";
  ScratchDir dir;
  const std::filesystem::path file = dir / "elements.xlsx";
  WriteHostileWorkbook(file, HostileShape::ElementsAfterAValue, 1'000'000);
  const std::uint64_t limit = MappedBytes() + 160 * kMiB;
  int read = 0, refused = 0;
  for (std::uint64_t held = 0; held <= 160 * kMiB; held += 16 * kMiB) {
    const std::string outcome = ReadInChild(file, limit, held);
    SCOPED_TRACE(std::to_string(held / kMiB) + " MiB held");
    if (outcome == "5 6 7") {
      ++read;
    } else if (outcome != "no room") {
      EXPECT_TRUE(outcome.starts_with("refused: ") && outcome.find("too large") != std::string::npos) << outcome;
      ++refused;
    }
  }
  // Both outcomes met.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// A comment of a gigabyte after the rows, under a limit of 2.6 GB: the whole text was once
// held three times over.
TEST(HostileMemory, GigabyteCommentOpensUnderTheDefaultBudget) {
  if (!kLimitAddressSpace) GTEST_SKIP() << "needs a limited address space";
  ScratchDir dir;
  WriteHostileWorkbook(dir / "comment.xlsx", HostileShape::CommentAfterRows, 1ull << 30);
  EXPECT_EQ(OpenInChild(dir / "comment.xlsx", xlsx::ZipPackage::kDefaultBudget, 2600 * kMiB), "opened");
}

}  // namespace
