// A process killed while it saves or checks a copy leaves no file of the copy's name: the copy
// takes its name only once it has been checked. The writer exports a workbook large enough
// for its check to take a while; the test waits until the writer holds the copy's bytes whole
// in a file of the folder, and kills it at a random time within what the check takes.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"
#include "workbook/Workbook.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 20000;
constexpr int kCols = 8;

fs::path MakeSource(const ScratchDir& dir) {
  const fs::path source = dir / "answers.xls";
  const std::unique_ptr<Workbook> book = Workbook::Open(Fixture("empty-string.xls"));
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col)
      book->SetCellText(row, col, "student " + std::to_string(row) + " answer " + std::to_string(col));
  book->SaveCopy(source);
  return source;
}

// Whether the writer holds a file of the folder, other than the source, with `size` bytes:
// the copy written whole and not yet named.
bool HoldsWholeCopy(const ChildProcess& writer, const fs::path& source, std::uintmax_t size) {
  for (const fs::path& open : writer.FilesOpenIn(source.parent_path())) {
    std::error_code error;
    if (!fs::equivalent(open, source, error) && !error && fs::file_size(open, error) == size && !error) return true;
  }
  return false;
}

// Waits until the writer holds the whole copy; false when it ended first or never did.
bool AwaitWholeCopy(ChildProcess& writer, const fs::path& source, std::uintmax_t size) {
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < deadline) {
    if (HoldsWholeCopy(writer, source, size)) return true;
    if (writer.Ended()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ADD_FAILURE() << "the writer never held the whole copy";
  return false;
}

// A file the export may leave where it cannot make unnamed files: ".<copy>.<number>.tmp".
bool IsHiddenTemporary(const std::string& name, const fs::path& copy) {
  const std::string stem = "." + copy.filename().string() + ".";
  return name.starts_with(stem) && name.ends_with(".tmp");
}

TEST(CheckedCopyKilled, WhileCheckingLeavesNoCopy) {
  ScratchDir dir;
  const fs::path source = MakeSource(dir);
  const fs::path copy = dir / "answers2.xls";
  const std::vector<std::string> command = {QV_CHECKED_COPY_WRITER, source.string(), copy.string()};

  // A run left alone: the size of its copy, then how long it takes from holding it whole to
  // ending, which is mostly the check.
  std::uintmax_t size = 0;
  {
    ChildProcess writer(command);
    ASSERT_TRUE(writer.Succeeded());
    size = fs::file_size(copy);
    fs::remove(copy);
  }
  Clock::duration checking{};
  {
    ChildProcess writer(command);
    ASSERT_TRUE(AwaitWholeCopy(writer, source, size));
    const auto whole = Clock::now();
    ASSERT_TRUE(writer.Succeeded());
    checking = Clock::now() - whole;
    fs::remove(copy);
  }

  std::mt19937 random(20240611);
  std::uniform_int_distribution<Clock::rep> within(0, checking.count() / 2);
  int killedWhileChecking = 0;
  for (int attempt = 0; attempt < 30 && killedWhileChecking < 8; ++attempt) {
    SCOPED_TRACE(attempt);
    ChildProcess writer(command);
    if (!AwaitWholeCopy(writer, source, size)) continue;
    std::this_thread::sleep_for(Clock::duration(within(random)));
    if (!writer.Kill()) {
      fs::remove(copy);  // it finished first: a copy checked and named
      continue;
    }
    ++killedWhileChecking;
    for (const std::string& name : NamesIn(dir.Path())) {
      if (name != source.filename() && !IsHiddenTemporary(name, copy)) ADD_FAILURE() << "left behind: " << name;
      if (IsHiddenTemporary(name, copy)) fs::remove(dir / name);
    }
  }
  EXPECT_GE(killedWhileChecking, 4) << "too few writers were killed while checking";
}

}  // namespace
