#pragma once
// The fake API server answering /v1/responses, with the engine pointed at it, and a
// record of the debug dumps written during a test (removed again afterwards).

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Json.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/ScopedEnv.h"

inline FakeReply Reply(int status, std::string body) {
  FakeReply reply;
  reply.Status = status;
  reply.Body = std::move(body);
  return reply;
}

class FakeResponsesApi {
 public:
  FakeResponsesApi() : FBaseUrl("OPENAI_BASE_URL", Server.BaseUrl() + "v1/") {}

  void Answer(FakeReply reply) { Server.SetReply("POST", "/v1/responses", std::move(reply)); }
  std::vector<RecordedRequest> Requests() const { return Server.Requests(); }

  FakeApiServer Server;

 private:
  ScopedEnv FBaseUrl;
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

// The "input" of a recorded request as "role: text" lines, and its model.
inline std::vector<std::string> InputOf(const RecordedRequest& request) {
  std::vector<std::string> items;
  const auto body = ParseJson(request.Body);
  if (!body || !body->Find("input")) return items;
  const JsonValue& input = *body->Find("input");
  for (std::size_t i = 0; i < input.Size(); ++i) {
    const JsonValue& part = input.At(i).Find("content")->At(0);
    items.push_back(input.At(i).Find("role")->Text() + ": " + part.Find("text")->Text());
  }
  return items;
}

inline std::string ModelOf(const RecordedRequest& request) {
  const auto body = ParseJson(request.Body);
  return body && body->Find("model") ? body->Find("model")->Text() : "<no body>";
}
