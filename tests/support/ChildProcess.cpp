/*
 * Starts a test program with posix_spawn and follows it with waitpid. Whether it ended and its
 * wait status are cached in FEnded and FStatus, so the child is reaped once and later calls to
 * Ended, Succeeded or Kill only read that cache.
 */
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // posix_spawn takes args[0] as a path without searching PATH. On failure, FStatus of -1 makes
  // Succeeded false.
  if (posix_spawn(&FPid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    FPid = -1;
    FEnded = true;
    FStatus = -1;
  }
}

ChildProcess::~ChildProcess() {
  if (!FEnded) Kill();
}

bool ChildProcess::Ended() {
  // WNOHANG returns at once while the child still runs.
  if (!FEnded && waitpid(FPid, &FStatus, WNOHANG) == FPid) FEnded = true;
  return FEnded;
}

bool ChildProcess::Succeeded() {
  // This call blocks until the child exits.
  if (!FEnded && waitpid(FPid, &FStatus, 0) == FPid) FEnded = true;
  return FEnded && FStatus >= 0 && WIFEXITED(FStatus) && WEXITSTATUS(FStatus) == 0;
}

bool ChildProcess::Kill() {
  if (FEnded) return false;
  kill(FPid, SIGKILL);
  waitpid(FPid, &FStatus, 0);
  FEnded = true;
  return WIFSIGNALED(FStatus);
}

// The error_code overloads report failures instead of throwing. Once the process is gone, its fd
// directory is missing and the list comes back empty.
std::vector<fs::path> ChildProcess::FilesOpenIn(const fs::path& folder) const {
  std::vector<fs::path> open;
  std::error_code error;
  const fs::path fds = "/proc/" + std::to_string(FPid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == folder) open.push_back(entry.path());
  }
  return open;
}
