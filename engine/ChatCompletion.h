#pragma once
// One Chat Completions request of a chat turn, through the OpenAI API client: a model,
// copies of the last messages of the history and the token limit. The request lives as
// long as this object.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openai/OpenAIClient.h"
#include "openai/OpenAIDtos.h"

class TChatCompletionCall {
 public:
  // Copies Role and Content of the last `Window` messages of `History`, oldest first.
  TChatCompletionCall(std::string Model,
                      const std::vector<std::unique_ptr<TChatCompletionRequestMessage>>& History,
                      int Window, std::int32_t MaxTokens);
  ~TChatCompletionCall();
  TChatCompletionCall(const TChatCompletionCall&) = delete;
  TChatCompletionCall& operator=(const TChatCompletionCall&) = delete;

  const std::string& Model() const { return FRequest->Model(); }

  // Sends the request on a new service of `Client`. Gives the first choice's message
  // content, or none when the reply held no choice (or was no JSON object). Raises when
  // the reply has no choices list or its first choice no message, and passes the
  // client's errors through.
  std::optional<std::string> Send(IOpenAIClient& Client);

 private:
  std::unique_ptr<TCreateChatCompletionRequest> FRequest;
};
