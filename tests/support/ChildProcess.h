#pragma once
// A program run as a child process that a test can watch and kill in the middle of its work.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts `argv[0]` with the arguments that follow; a child that cannot start is reported
  // as one that has exited.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Kills a child still running and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return FPid; }
  // Whether the child has ended (on its own or killed).
  bool Ended();
  // Whether it ended with exit status 0.
  bool Succeeded();
  // Kills the child with SIGKILL and waits for it; returns whether the signal ended it (and
  // not its own exit before).
  bool Kill();
  // The files of `folder` the child holds open (named or not yet named), as the paths
  // under /proc/<pid>/fd that reach them.
  std::vector<std::filesystem::path> FilesOpenIn(const std::filesystem::path& folder) const;

 private:
  pid_t FPid = -1;
  bool FEnded = false;
  int FStatus = 0;
};
