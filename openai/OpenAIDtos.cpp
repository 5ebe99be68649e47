/*
 * Stores a chat message's name and marks it set, even when empty.
 */
#include "openai/OpenAIDtos.h"

void TChatCompletionRequestMessage::SetName(std::string Value) {
  FName = std::move(Value);
  FNameHasValue = true;
}
