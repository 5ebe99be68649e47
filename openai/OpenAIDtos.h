#pragma once
// Data classes of the OpenAI API v1.

#include <string>
#include <utility>

// One chat message: a role ("system", "user", "assistant"), its text and an optional name.
class TChatCompletionRequestMessage {
 public:
  const std::string& Role() const { return FRole; }
  void SetRole(std::string Value) { FRole = std::move(Value); }
  const std::string& Content() const { return FContent; }
  void SetContent(std::string Value) { FContent = std::move(Value); }

  const std::string& Name() const { return FName; }
  void SetName(std::string Value);
  bool NameHasValue() const { return FNameHasValue; }
  void SetNameHasValue(bool Value) { FNameHasValue = Value; }

 private:
  std::string FRole;
  std::string FContent;
  std::string FName;
  bool FNameHasValue = false;
};
