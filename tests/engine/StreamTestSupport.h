#pragma once
// Pieces shared by the tests of streamed answers: a record of what the callbacks were
// given, event lines, and the fake API server answering with chunked event streams.

#include <string>
#include <vector>

#include "engine/SSEReader.h"
#include "tests/support/FakeOpenAIApi.h"

inline const std::string EndEvent = "<end>";
inline const std::string Done = "data: [DONE]\n\n";

// Each fragment as it came, and "<end>" where the end callback was called.
struct StreamEvents {
  TDeltaProc OnDelta() {
    return [this](const std::string& text) { Events.push_back(text); };
  }
  TNoArgProc OnDone() {
    return [this] { Events.push_back(EndEvent); };
  }

  std::vector<std::string> Events;
};

// One Chat Completions chunk line carrying `content` as a JSON string body (quotes included).
inline std::string ChatChunk(const std::string& contentJson) {
  return R"(data: {"choices":[{"delta":{"content":)" + contentJson + "}}]}\n\n";
}

// One Responses API event line of the type "output_text.delta" carrying `text`.
inline std::string TextDeltaEvent(const std::string& text) {
  return R"(data: {"type":"output_text.delta","text":")" + text + "\"}\n\n";
}

// The fake API server with the engine pointed at it, answering streamed requests.
class FakeStreamApi : public FakeOpenAIApi {
 public:
  // Answers POST /v1/<path> with `pieces` as the chunks of an event stream.
  void Answer(const std::string& path, std::vector<std::string> pieces, int status = 200) {
    FakeReply reply(status, {{"Content-Type", "text/event-stream"}});
    reply.BodyPieces = std::move(pieces);
    Server.SetReply("POST", "/v1/" + path, std::move(reply));
  }
};
