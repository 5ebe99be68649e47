#include "engine/ChatCompletion.h"

#include <algorithm>
#include <utility>

#include "platform/Exception.h"

namespace {

// The answer of a reply: the first choice's message content; none when there is no reply
// object or no choice. A reply read from JSON may lack the list or the message.
std::optional<std::string> FirstChoiceContent(const TCreateChatCompletionResponse* Response) {
  if (Response == nullptr) return std::nullopt;
  const TCreateChatCompletionResponseChoicesItemList* choices = Response->Choices();
  if (choices == nullptr) throw Exception("The chat completion reply has no choices list");
  if (choices->empty()) return std::nullopt;
  const TCreateChatCompletionResponseChoicesItem* first = choices->front().get();
  if (first == nullptr || first->Message() == nullptr) {
    throw Exception("The first choice of the chat completion reply has no message");
  }
  return first->Message()->Content();
}

}  // namespace

TChatCompletionCall::TChatCompletionCall(
    std::string Model, const std::vector<std::unique_ptr<TChatCompletionRequestMessage>>& History,
    int Window, std::int32_t MaxTokens)
    : FRequest(std::make_unique<TCreateChatCompletionRequest>()) {
  FRequest->SetModel(std::move(Model));
  FRequest->SetMaxTokens(MaxTokens);
  const std::size_t start = History.size() - std::min<std::size_t>(History.size(), std::max(Window, 0));
  for (std::size_t i = start; i < History.size(); ++i) {
    auto message = std::make_unique<TChatCompletionRequestMessage>();
    message->SetRole(History[i]->Role());
    message->SetContent(History[i]->Content());
    FRequest->Messages()->push_back(std::move(message));
  }
}

TChatCompletionCall::~TChatCompletionCall() = default;

std::optional<std::string> TChatCompletionCall::Send(IOpenAIClient& Client) {
  // Every call asks the client for a new service.
  const std::unique_ptr<TCreateChatCompletionResponse> response =
      Client.OpenAI()->CreateChatCompletion(FRequest.get());
  return FirstChoiceContent(response.get());
}
