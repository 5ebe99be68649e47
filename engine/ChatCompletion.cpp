#include "engine/ChatCompletion.h"

#include <utility>

#include "platform/Exception.h"

TChatCompletionCall::TChatCompletionCall(
    std::string Model, const std::vector<std::unique_ptr<TChatCompletionRequestMessage>>& /*History*/,
    int /*Window*/, std::int32_t /*MaxTokens*/)
    : FModel(std::move(Model)) {}

TChatCompletionCall::~TChatCompletionCall() = default;

std::optional<std::string> TChatCompletionCall::Send(IOpenAIClient& /*Client*/) {
  throw Exception("The Chat Completions API is not available in this version.");
}
