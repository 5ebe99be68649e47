// TChatter40's streamed question.

#include <cstdint>

#include "engine/Chatter.h"
#include "engine/ResponsesApi.h"
#include "engine/StreamApi.h"

namespace {

// "max_output_tokens" of a streamed Responses API request.
constexpr std::int32_t StreamMaxOutputTokens = 2048;

}  // namespace

void TChatter40::StreamQuestion(const std::string& Question, const std::string& ApiKey,
                                const std::string& Model, const TDeltaProc& OnDelta,
                                const TNoArgProc& OnDone) {
  EnsureSystemMessage();
  AddMessage("user", Question);
  // Built after the question is added, so the window of the last MAX_HISTORY messages that is sent
  // ends with it.
  const std::string messages = MessagesJson(MAX_HISTORY);
  // Routing follows the Model argument, not the window's stored name; Chat Completions gets the
  // message array itself, the Responses API a whole body with streaming on.
  if (IsGpt5Model(Model)) {
    const std::string body =
        BuildResponsesBodyFromMessages(Model, messages, true, StreamMaxOutputTokens);
    StreamResponses(ApiKey, Model, body, OnDelta, OnDone);
  } else {
    StreamChatCompletion(ApiKey, Model, messages, OnDelta, OnDone);
  }
}
