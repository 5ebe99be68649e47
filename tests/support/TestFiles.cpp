/*
 * File and process helpers for tests. ScratchDir makes a unique folder with mkdtemp and removes it
 * with all its contents on destruction, and RunPython writes its script into one.
 */
#include "tests/support/TestFiles.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(QV_WORKBOOK_FIXTURES) / name;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, so `pattern` becomes the new folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FPath, ignored);
}

CommandResult RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  CommandResult result;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) result.Output.append(buffer, got);
  // Released first, so the unique_ptr does not pclose the stream a second time.
  result.Status = pclose(pipe.release());
  return result;
}

std::string RunPython(const std::string& script) {
  const ScratchDir dir;
  const std::filesystem::path file = dir / "check.py";
  WriteBytes(file, script);
  // 2>&1 puts standard error into the collected output; the folder is removed only after the
  // command has finished.
  return RunCommand("/usr/bin/python3 " + file.string() + " 2>&1").Output;
}
