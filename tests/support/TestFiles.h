#pragma once
// Files for tests: whole files read and written as bytes, a scratch folder, the workbooks
// made by spreadsheet programs, and other programs run to check what a test wrote.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

// The whole file; "" when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Writes `bytes` as the whole file, replacing any.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// The names of the files and folders in `folder`.
std::set<std::string> NamesIn(const std::filesystem::path& folder);

// A workbook of tests/fixtures/workbooks (the folder itself for "").
std::filesystem::path Fixture(const std::string& name);

// A fresh folder of its own, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

 private:
  std::filesystem::path FPath;
};

struct CommandResult {
  int Status = -1;  // as pclose gives it: 0 for success
  std::string Output;  // standard output
};

// Runs a shell command and collects what it writes to standard output.
CommandResult RunCommand(const std::string& command);

// Runs a Python script with /usr/bin/python3 and returns its output, standard error
// included.
std::string RunPython(const std::string& script);
