#pragma once
// The fake API server answering /v1/responses, with the engine pointed at it, and a
// record of the debug dumps written during a test (removed again afterwards).

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ApiMessages.h"
#include "tests/support/FakeOpenAIApi.h"

class FakeResponsesApi : public FakeOpenAIApi {
 public:
  void Answer(FakeReply reply) { Server.SetReply("POST", "/v1/responses", std::move(reply)); }
};

// The debug dumps beside the test executable that did not exist when it was created;
// the destructor removes them.
class NewDebugDumps {
 public:
  NewDebugDumps() : FBefore(List()) {}
  ~NewDebugDumps() {
    std::error_code ignored;
    for (const auto& path : Paths()) std::filesystem::remove(path, ignored);
  }
  NewDebugDumps(const NewDebugDumps&) = delete;
  NewDebugDumps& operator=(const NewDebugDumps&) = delete;

  std::vector<std::filesystem::path> Paths() const {
    std::vector<std::filesystem::path> fresh;
    for (const auto& path : List()) {
      if (!FBefore.contains(path)) fresh.push_back(path);
    }
    return fresh;
  }

 private:
  static std::set<std::filesystem::path> List() {
    std::set<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(ExecutableDir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("responses_debug_") && name.ends_with(".json")) dumps.insert(entry.path());
    }
    return dumps;
  }
  std::set<std::filesystem::path> FBefore;
};
