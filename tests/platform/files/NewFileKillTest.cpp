// A process killed while it writes a new file leaves no file behind: it starts a writer
// process, waits until the writer holds a file open in the folder, and kills it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/support/TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kMegabytes = 64;

// Whether process `pid` has a file of `folder` open (named or not yet named).
bool WritesInto(pid_t pid, const fs::path& folder) {
  std::error_code error;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == folder) return true;
  }
  return false;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

enum class Outcome { KilledWhileWriting, Finished };

// Starts the writer, kills it as soon as it has a file of `folder` open; reports whether
// it was killed before the file got its name.
Outcome KillTheWriter(const fs::path& folder, const fs::path& target) {
  const std::string program = QV_NEW_FILE_WRITER;
  const std::string megabytes = std::to_string(kMegabytes);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()),
                  const_cast<char*>(megabytes.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return Outcome::Finished;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (WritesInto(pid, folder)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return WIFSIGNALED(status) && !fs::exists(target) ? Outcome::KilledWhileWriting : Outcome::Finished;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) return Outcome::Finished;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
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
      EXPECT_EQ(Names(dir.Path()), std::set<std::string>{});
    } else {
      // Killed too late: the file is there, whole, and nothing else.
      EXPECT_EQ(fs::file_size(target), std::uintmax_t{kMegabytes} << 20);
      EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"export2.xlsx"});
    }
    fs::remove(target);
  }
  EXPECT_GT(killedWhileWriting, 0) << "no writer was caught while writing";
}

}  // namespace
