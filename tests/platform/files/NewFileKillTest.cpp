// A process killed while it writes a new file leaves no file behind: it starts a writer
// process, waits until the writer holds a file open in the folder, and kills it.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMegabytes = 64;

enum class Outcome { KilledWhileWriting, Finished };

// Starts the writer, kills it as soon as it has a file of `folder` open; reports whether
// it was killed before the file got its name.
Outcome KillTheWriter(const fs::path& folder, const fs::path& target) {
  ChildProcess writer({QV_NEW_FILE_WRITER, target.string(), std::to_string(kMegabytes)});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!writer.FilesOpenIn(folder).empty()) {
      return writer.Kill() && !fs::exists(target) ? Outcome::KilledWhileWriting : Outcome::Finished;
    }
    if (writer.Ended()) return Outcome::Finished;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ADD_FAILURE() << "the writer never opened a file";
  return Outcome::Finished;
}

TEST(NewFileKilled, WhileWritingLeavesNoFile) {
  ScratchDir dir;
  const fs::path target = dir / "export2.xlsx";
  int killedWhileWriting = 0;
  for (int attempt = 0; attempt < 10 && killedWhileWriting < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    if (KillTheWriter(dir.Path(), target) == Outcome::KilledWhileWriting) {
      ++killedWhileWriting;
      EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{});
    } else {
      // Killed too late: the file is there, whole, and nothing else.
      EXPECT_EQ(fs::file_size(target), std::uintmax_t{kMegabytes} << 20);
      EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"export2.xlsx"});
    }
    fs::remove(target);
  }
  EXPECT_GT(killedWhileWriting, 0) << "no writer was caught while writing";
}

}  // namespace
