/*
 * Tests the in-memory behaviour of the data objects, without JSON. It checks what a new object
 * starts with and how an optional scalar's has-value flag follows its setter. It checks at compile
 * time that required scalars have no flag. It also checks what the setters of owned members do
 * with the object they replace. Each test builds its own objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "openai/OpenAIDtos.h"

namespace {

// Strings start empty and numbers start at zero. Pre-created lists already exist and are empty,
// optional object members are null, and no optional scalar is marked present.
TEST(DataModel, NewObjectsStartEmptyWithTheirPreCreatedMembers) {
  TCreateChatCompletionRequest request;
  EXPECT_EQ(request.Model(), "");
  ASSERT_NE(request.Messages(), nullptr);
  EXPECT_TRUE(request.Messages()->empty());
  EXPECT_EQ(request.LogitBias(), nullptr);
  EXPECT_FALSE(request.TemperatureHasValue());
  EXPECT_FALSE(request.TopPHasValue());
  EXPECT_FALSE(request.NHasValue());
  EXPECT_FALSE(request.StreamHasValue());
  EXPECT_FALSE(request.StopHasValue());
  EXPECT_FALSE(request.MaxTokensHasValue());
  EXPECT_FALSE(request.PresencePenaltyHasValue());
  EXPECT_FALSE(request.FrequencyPenaltyHasValue());
  EXPECT_FALSE(request.UserHasValue());

  TCreateChatCompletionResponse response;
  ASSERT_NE(response.Choices(), nullptr);
  EXPECT_TRUE(response.Choices()->empty());
  EXPECT_EQ(response.Usage(), nullptr);
  EXPECT_EQ(response.Created(), 0);

  TCreateChatCompletionResponseChoicesItem choice;
  EXPECT_EQ(choice.Message(), nullptr);
  EXPECT_EQ(choice.Index(), 0);
}

// Presence is decided by the flag, not by the value: 0, "" and false each count as written once a
// setter has stored them.
TEST(DataModel, WritingAnOptionalScalarSetsItsCompanionWhateverTheValue) {
  TCreateChatCompletionRequest request;
  request.SetMaxTokens(0);
  EXPECT_TRUE(request.MaxTokensHasValue());
  request.SetUser("");
  EXPECT_TRUE(request.UserHasValue());
  request.SetStream(false);
  EXPECT_TRUE(request.StreamHasValue());

  // Unsetting the companion keeps the value; writing the value again sets it again.
  request.SetMaxTokens(2048);
  request.SetMaxTokensHasValue(false);
  EXPECT_EQ(request.MaxTokens(), 2048);
  EXPECT_FALSE(request.MaxTokensHasValue());
  request.SetMaxTokens(2048);
  EXPECT_TRUE(request.MaxTokensHasValue());
}

// Only optional scalars have a companion; required ones are plain fields.
template <class T>
concept HasRoleCompanion = requires(T t) { t.RoleHasValue(); };
template <class T>
concept HasPromptTokensCompanion = requires(T t) { t.PromptTokensHasValue(); };

TEST(DataModel, RequiredScalarsHaveNoCompanion) {
  // These are static_asserts, so a HasValue accessor on a required scalar fails the build rather
  // than a test run. Name, by contrast, is optional and does have its flag.
  static_assert(!HasRoleCompanion<TChatCompletionRequestMessage>);
  static_assert(!HasPromptTokensCompanion<TCreateChatCompletionResponseUsage>);
  TChatCompletionRequestMessage message;
  message.SetRole("user");
  message.SetContent("");
  EXPECT_FALSE(message.NameHasValue());
  message.SetName("");
  EXPECT_TRUE(message.NameHasValue());
}

// Ownership: these run under AddressSanitizer in CI, which reports a double free when the
// same object is freed twice and a leak when a replaced one is not freed.
TEST(DataModel, WritingTheListAlreadyHeldChangesNothing) {
  TCreateChatCompletionRequest request;
  request.Messages()->push_back(std::make_unique<TChatCompletionRequestMessage>());
  TChatCompletionRequestMessageList* held = request.Messages();
  // This hands back the very pointer the request already owns, wrapped in a second unique_ptr. The
  // setter must keep it without freeing it, or held would dangle.
  request.SetMessages(std::unique_ptr<TChatCompletionRequestMessageList>(held));
  EXPECT_EQ(request.Messages(), held);
  EXPECT_EQ(request.Messages()->size(), 1u);
}

TEST(DataModel, WritingAnotherObjectFreesTheOneHeld) {
  TCreateChatCompletionRequest request;
  request.Messages()->push_back(std::make_unique<TChatCompletionRequestMessage>());
  request.Messages()->push_back(nullptr);  // an empty entry is allowed
  auto replacement = std::make_unique<TChatCompletionRequestMessageList>();
  TChatCompletionRequestMessageList* expected = replacement.get();
  // The replaced list, holding one message and one null entry, has to be freed together with its
  // entries.
  request.SetMessages(std::move(replacement));
  EXPECT_EQ(request.Messages(), expected);

  // A pre-created member accepts null, and its getter then returns null, unlike on a new object.
  request.SetMessages(nullptr);
  EXPECT_EQ(request.Messages(), nullptr);

  TCreateChatCompletionResponseChoicesItem choice;
  choice.SetMessage(std::make_unique<TChatCompletionResponseMessage>());
  // The second SetMessage replaces the first message, which must then be freed.
  choice.SetMessage(std::make_unique<TChatCompletionResponseMessage>());
  ASSERT_NE(choice.Message(), nullptr);
}

TEST(DataModel, FreeingAResponseFreesEverythingNestedInIt) {
  auto response = std::make_unique<TCreateChatCompletionResponse>();
  response->SetUsage(std::make_unique<TCreateChatCompletionResponseUsage>());
  auto choice = std::make_unique<TCreateChatCompletionResponseChoicesItem>();
  choice->SetMessage(std::make_unique<TChatCompletionResponseMessage>());
  response->Choices()->push_back(std::move(choice));
  // A null entry among the choices must be skipped when the response is destroyed.
  response->Choices()->push_back(nullptr);
  response.reset();  // LeakSanitizer reports anything left behind
  SUCCEED();
}

}  // namespace
