/*
 * Checks TJsonConverter against exact JSON text for the chat-completion classes. Writing cases
 * fill a new request and compare the whole output. Reading cases parse a reply and write the
 * object back, so the text shows every property and HasValue companion the reader set or left
 * alone. Further tests cover null input, replies that are no object, integer texts that raise
 * EConvertError, a full request round trip, lists of plain values, a list of lists and free-form
 * objects. Each parameterized case takes its test name from TNamedCase through CaseName.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "openai/OpenAIJson.h"
#include "platform/Exception.h"
#include "tests/support/NamedCase.h"

namespace {

// Sets only role and content, so a message made here has no name: the writer leaves "name" out,
// and after a round trip its NameHasValue stays false.
std::unique_ptr<TChatCompletionRequestMessage> Message(const std::string& role,
                                                       const std::string& content) {
  auto message = std::make_unique<TChatCompletionRequestMessage>();
  message->SetRole(role);
  message->SetContent(content);
  return message;
}

// ---- Writing a chat request ----

struct RequestCase : TNamedCase {
  // Receives a newly constructed request and sets only what the case is about. The rest keeps its
  // constructed state, which writes as "model":"" and "messages":[] because those two members are
  // written even when never set.
  std::function<void(TCreateChatCompletionRequest&)> fill;
  // Compared byte for byte, so member order, the absence of spaces, escapes and the form of each
  // number are all part of the expectation.
  const char* json;
};

class ChatRequestWriting : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ChatRequestWriting, GivesTheseMembersInDeclarationOrder) {
  TCreateChatCompletionRequest request;
  GetParam().fill(request);
  TJsonConverter converter;
  EXPECT_EQ(converter.TCreateChatCompletionRequestToJson(&request), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatRequestWriting,
    ::testing::Values(
        RequestCase{"New", [](auto&) {}, R"({"model":"","messages":[]})"},
        RequestCase{"MessagesSetToNone", [](auto& r) { r.SetMessages(nullptr); },
                    R"({"model":"","messages":null})"},
        RequestCase{"AnEmptyMessageEntry", [](auto& r) { r.Messages()->push_back(nullptr); },
                    R"({"model":"","messages":[null]})"},
        RequestCase{"AsTheChatTurnFillsIt",
                    [](auto& r) {
                      r.SetModel("gpt-4o");
                      // The property is MaxTokens but its JSON key is "max_completion_tokens",
                      // which is why the expected text uses that key after messages.
                      r.SetMaxTokens(2048);
                      r.Messages()->push_back(Message("system", "Be brief."));
                      // The content holds a quote and a newline, and the expected text has them
                      // escaped as \" and \n.
                      r.Messages()->push_back(Message("user", "Hi \"you\"\n"));
                    },
                    R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                    R"({"role":"user","content":"Hi \"you\"\n"}],"max_completion_tokens":2048})"},
        RequestCase{"MaxTokensUnsetAgain",
                    [](auto& r) {
                      r.SetMaxTokens(2048);
                      // Clearing the companion drops the member even though 2048 is still stored,
                      // so the companion, not the stored value, decides whether an optional member
                      // is written.
                      r.SetMaxTokensHasValue(false);
                    },
                    R"({"model":"","messages":[]})"},
        RequestCase{"ADoubleOneKeepsItsFraction", [](auto& r) { r.SetTemperature(1); },
                    R"({"model":"","messages":[],"temperature":1.0})"},
        RequestCase{"ADoubleFraction", [](auto& r) { r.SetTemperature(0.7); },
                    R"({"model":"","messages":[],"temperature":0.7})"},
        RequestCase{"ZeroAndEmptyValuesAreWrittenOnceSet",
                    [](auto& r) {
                      // These default-looking values are still written, because each setter also
                      // set its companion.
                      r.SetN(0);
                      r.SetStream(false);
                      r.SetUser("");
                    },
                    R"({"model":"","messages":[],"n":0,"stream":false,"user":""})"},
        RequestCase{"AnAssignedLogitBiasIsAnEmptyObject",
                    [](auto& r) {
                      // A free-form object writes as {} whatever it holds, so assigning one is
                      // enough to make logit_bias appear.
                      r.SetLogitBias(std::make_unique<TCreateChatCompletionRequestLogitBias>());
                    },
                    R"({"model":"","messages":[],"logit_bias":{}})"},
        RequestCase{"AMessageNameSetToEmpty",
                    [](auto& r) {
                      r.Messages()->push_back(Message("user", "x"));
                      // back() is the message pushed on the line before. An empty name still
                      // counts as set and comes out as "name":"" after content.
                      r.Messages()->back()->SetName("");
                    },
                    R"({"model":"","messages":[{"role":"user","content":"x","name":""}]})"},
        RequestCase{"EveryPropertySet",
                    [](auto& r) {
                      // The setters run in the reverse of the members' order, yet the expected
                      // text lists them from model through user in declaration order. The writer's
                      // order therefore does not follow the order of the calls. A whole double
                      // such as 2 comes out as 2.0.
                      r.SetUser("u");
                      r.SetLogitBias(std::make_unique<TCreateChatCompletionRequestLogitBias>());
                      r.SetFrequencyPenalty(-0.5);
                      r.SetPresencePenalty(2);
                      r.SetMaxTokens(16);
                      r.SetStop("END");
                      r.SetStream(true);
                      r.SetN(3);
                      r.SetTopP(0.125);
                      r.SetTemperature(1.5);
                      r.SetModel("m");
                    },
                    R"({"model":"m","messages":[],"temperature":1.5,"top_p":0.125,"n":3,)"
                    R"("stream":true,"stop":"END","max_completion_tokens":16,)"
                    R"("presence_penalty":2.0,"frequency_penalty":-0.5,"logit_bias":{},"user":"u"})"}),
    CaseName);

// Covers the five writer kinds: a request, a response, an object list, a scalar list and a
// free-form object. Each one given nullptr writes the text null rather than an empty container.
TEST(ChatJson, NoObjectIsWrittenAsNull) {
  TJsonConverter converter;
  EXPECT_EQ(converter.TCreateChatCompletionRequestToJson(nullptr), "null");
  EXPECT_EQ(converter.TCreateChatCompletionResponseToJson(nullptr), "null");
  EXPECT_EQ(converter.TChatCompletionRequestMessageListToJson(nullptr), "null");
  EXPECT_EQ(converter.stringListToJson(nullptr), "null");
  EXPECT_EQ(converter.TCreateChatCompletionRequestLogitBiasToJson(nullptr), "null");
}

// ---- Reading a chat response ----
// Each case reads the reply and writes the object back, which shows every property and
// companion the reader set; the written form of a new response is
// {"id":"","object":"","created":0,"model":"","choices":[]}.

struct ResponseCase : TNamedCase {
  const char* reply;
  // The read object written back. A new response writes its required members, so this text also
  // shows which of them the reply changed.
  const char* writtenBack;
};

class ChatResponseReading : public ::testing::TestWithParam<ResponseCase> {};

// ASSERT_NE stops the case early if reading gave no object, since writing nullptr back would only
// yield null and hide the cause.
TEST_P(ChatResponseReading, SetsWhatTheMembersPresentSay) {
  TJsonConverter converter;
  const auto response = converter.TCreateChatCompletionResponseFromJson(GetParam().reply);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(converter.TCreateChatCompletionResponseToJson(response.get()), GetParam().writtenBack);
}

// String-literal concatenation puts the argument between the fixed prefix and the closing brace.
// For example, QV_NEW_RESPONSE_BUT("null") gives
// {"id":"","object":"","created":0,"model":"","choices":null}.
#define QV_NEW_RESPONSE_BUT(choices) R"({"id":"","object":"","created":0,"model":"","choices":)" choices "}"

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatResponseReading,
    ::testing::Values(
        ResponseCase{"AnEmptyObjectKeepsThePreCreatedChoices", "{}", QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"ChoicesNullFreesThePreCreatedList", R"({"choices":null})",
                     QV_NEW_RESPONSE_BUT("null")},
        ResponseCase{"ChoicesOfAnotherKindFreeIt", R"({"choices":{"index":1}})",
                     QV_NEW_RESPONSE_BUT("null")},
        ResponseCase{"ANonObjectChoiceIsAnEmptyEntry", R"({"choices":[7,{"index":2}]})",
                     QV_NEW_RESPONSE_BUT(R"([null,{"index":2}])")},
        ResponseCase{"ANullIndexSetsItsCompanion", R"({"choices":[{"index":null}]})",
                     QV_NEW_RESPONSE_BUT(R"([{"index":0}])")},
        ResponseCase{"AChoiceWithoutMembersStaysEmpty", R"({"choices":[{}]})",
                     QV_NEW_RESPONSE_BUT("[{}]")},
        ResponseCase{"ANumberInATextMemberReadsAsItsText",
                     R"({"choices":[{"finish_reason":12.50,"message":{"role":1e2,"content":null}}]})",
                     QV_NEW_RESPONSE_BUT(
                         R"([{"message":{"role":"1e2","content":""},"finish_reason":"12.50"}])")},
        ResponseCase{"AFractionInAnIntegerReadsZero", R"({"created":1.5})",
                     QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"AStringInAnIntegerReadsZero", R"({"created":"17"})",
                     QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"TrueInAnIntegerReadsZero", R"({"created":true})", QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"ANegativeExponentInAnIntegerReadsZero", R"({"created":1e-5})",
                     QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"UsageOfAnotherKindIsNone", R"({"usage":[1,2,3]})", QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"UsageNullIsNone", R"({"usage":null})", QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"NamesAreMatchedExactly", R"({"Choices":null,"ID":"x","Usage":{}})",
                     QV_NEW_RESPONSE_BUT("[]")},
        ResponseCase{"TheFirstOfTwoMembersCounts", R"({"id":"first","id":"second"})",
                     R"({"id":"first","object":"","created":0,"model":"","choices":[]})"},
        ResponseCase{"AFullReply",
                     R"({"id":"chatcmpl-1","object":"chat.completion","created":1700000000,)"
                     R"("model":"gpt-4o","system_fingerprint":"fp","choices":[{"index":0,)"
                     R"("message":{"role":"assistant","content":"Score: 3","refusal":null},)"
                     R"("logprobs":null,"finish_reason":"stop"}],"usage":{"prompt_tokens":9,)"
                     R"("completion_tokens":3,"total_tokens":12,"details":{}}})",
                     R"({"id":"chatcmpl-1","object":"chat.completion","created":1700000000,)"
                     R"("model":"gpt-4o","choices":[{"index":0,"message":{"role":"assistant",)"
                     R"("content":"Score: 3"},"finish_reason":"stop"}],"usage":{"prompt_tokens":9,)"
                     R"("completion_tokens":3,"total_tokens":12}})"}),
    CaseName);

#undef QV_NEW_RESPONSE_BUT

// Each of these texts (empty, not JSON, truncated, null, an array or a bare scalar) returns
// nullptr without raising. The streamed text names the reply when a check fails.
TEST(ChatJson, ReplyTextThatIsNoObjectGivesNoResponseAndNoError) {
  TJsonConverter converter;
  for (const char* reply : {"", "not json", "{", "null", "[]", "[{}]", "\"text\"", "42", "true"}) {
    EXPECT_EQ(converter.TCreateChatCompletionResponseFromJson(reply), nullptr) << reply;
  }
}

// For a companion, an absent member leaves HasValue false, while null sets it true with the
// default value, which is "" for FinishReason. An object member reads as nullptr either way. The
// last part shows that a pre-created list given a value of another kind is freed rather than kept
// empty.
TEST(ChatJson, AbsentAndNullMembersDifferForCompanionsAndPreCreatedMembers) {
  TJsonConverter converter;
  const auto absent = converter.TCreateChatCompletionResponseChoicesItemFromJson("{}");
  ASSERT_NE(absent, nullptr);
  EXPECT_FALSE(absent->IndexHasValue());
  EXPECT_FALSE(absent->FinishReasonHasValue());
  EXPECT_EQ(absent->Message(), nullptr);

  const auto nulls = converter.TCreateChatCompletionResponseChoicesItemFromJson(
      R"({"index":null,"finish_reason":null,"message":null})");
  ASSERT_NE(nulls, nullptr);
  EXPECT_TRUE(nulls->IndexHasValue());
  EXPECT_TRUE(nulls->FinishReasonHasValue());
  EXPECT_EQ(nulls->FinishReason(), "");
  EXPECT_EQ(nulls->Message(), nullptr);

  const auto request = converter.TCreateChatCompletionRequestFromJson(R"({"messages":"x"})");
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->Messages(), nullptr);
}

// An Integer text the reader cannot convert raises, wherever it stands; whatever was read
// before it is freed (LeakSanitizer checks this in CI) and no object comes back.
TEST(ChatJson, AnUnconvertibleIntegerRaisesAndLeavesNoPartialResult) {
  TJsonConverter converter;
  // The bad integer stands in different places: after an already-read string member, as 2147483648
  // (one above the largest 32-bit signed value), in the second choice after a complete first one,
  // and inside the nested usage object.
  for (const char* reply :
       {R"({"id":"x","created":1e5})", R"({"created":2147483648})",
        R"({"choices":[{"index":1,"message":{"role":"a","content":"b"}},{"index":1E+5}]})",
        R"({"usage":{"prompt_tokens":1,"total_tokens":-1e-5}})"}) {
    EXPECT_THROW(converter.TCreateChatCompletionResponseFromJson(reply), EConvertError) << reply;
  }
}

TEST(ChatJson, ARequestWithEveryPropertySetSurvivesARoundTrip) {
  TCreateChatCompletionRequest request;
  request.SetModel("gpt-4o-mini");
  request.Messages()->push_back(Message("system", "Score from 0 to 5."));
  request.Messages()->push_back(Message("user", "Antwort: Grüße, 先生"));
  request.Messages()->back()->SetName("student_7");
  request.SetTemperature(0.123456789012345678);
  request.SetTopP(1);
  request.SetN(2);
  request.SetStream(false);
  request.SetStop("\n\n");
  request.SetMaxTokens(2048);
  request.SetPresencePenalty(-1.25);
  request.SetFrequencyPenalty(1e-7);
  request.SetLogitBias(std::make_unique<TCreateChatCompletionRequestLogitBias>());
  request.SetUser("");

  TJsonConverter converter;
  const std::string text = converter.TCreateChatCompletionRequestToJson(&request);
  const auto read = converter.TCreateChatCompletionRequestFromJson(text);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Model(), "gpt-4o-mini");
  ASSERT_NE(read->Messages(), nullptr);
  ASSERT_EQ(read->Messages()->size(), 2u);
  const auto& second = *read->Messages()->at(1);
  EXPECT_EQ(second.Role(), "user");
  EXPECT_EQ(second.Content(), "Antwort: Grüße, 先生");
  EXPECT_TRUE(second.NameHasValue());
  EXPECT_EQ(second.Name(), "student_7");
  EXPECT_FALSE(read->Messages()->at(0)->NameHasValue());
  // The literal carries more digits than a double can hold, so only closeness within 1e-15 is
  // checked. The other doubles are compared exactly.
  EXPECT_NEAR(read->Temperature(), 0.123456789012345678, 1e-15);
  // Set as 1, written as 1.0 and read back as exactly 1.0.
  EXPECT_EQ(read->TopP(), 1.0);
  EXPECT_EQ(read->N(), 2);
  // Stream was set to false, so its companion survives the round trip even though the value equals
  // the initial one.
  EXPECT_TRUE(read->StreamHasValue());
  EXPECT_FALSE(read->Stream());
  EXPECT_EQ(read->Stop(), "\n\n");
  EXPECT_EQ(read->MaxTokens(), 2048);
  EXPECT_EQ(read->PresencePenalty(), -1.25);
  EXPECT_EQ(read->FrequencyPenalty(), 1e-7);
  EXPECT_NE(read->LogitBias(), nullptr);
  EXPECT_TRUE(read->UserHasValue());
  EXPECT_EQ(read->User(), "");
  // Writing the read request reproduces the first text exactly, so nothing the writer put out was
  // lost in reading.
  EXPECT_EQ(converter.TCreateChatCompletionRequestToJson(read.get()), text);
}

// ---- Lists of plain values, the list of lists and free-form objects ----

TEST(ScalarListJson, EachElementIsReadByItsTypesReader) {
  TJsonConverter converter;
  // A number becomes its literal text, while true, null and an object each become an empty string.
  // The list keeps one entry per array element, in order.
  const auto strings = converter.stringListFromJson(R"(["a",1,true,null,{}])");
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(*strings, (stringList{"a", "1", "", "", ""}));

  // 2.5, the string "3" and false each read as 0, and -4 keeps its sign. A 1e5 element raises
  // instead, as the last check of this test shows.
  const auto integers = converter.IntegerListFromJson(R"([1,2.5,"3",-4,false])");
  ASSERT_NE(integers, nullptr);
  EXPECT_EQ(*integers, (IntegerList{1, 0, 0, -4, 0}));

  // The string "x" reads as 0, and the whole number 2 reads as 2.0.
  const auto doubles = converter.DoubleListFromJson(R"([0.5,"x",2,-1e-3])");
  ASSERT_NE(doubles, nullptr);
  EXPECT_EQ(*doubles, (DoubleList{0.5, 0, 2, -1e-3}));

  // Anything but an array, including empty text, returns nullptr without raising.
  for (const char* notAnArray : {"{}", "null", "\"a\"", ""}) {
    EXPECT_EQ(converter.stringListFromJson(notAnArray), nullptr) << notAnArray;
  }
  EXPECT_THROW(converter.IntegerListFromJson("[1,1e5]"), EConvertError);
}

TEST(ScalarListJson, WritersUseTheScalarForms) {
  TJsonConverter converter;
  const DoubleList doubles{1, 0.25, -3};
  // Whole doubles get a .0 suffix, so 1 and -3 become 1.0 and -3.0, while 0.25 stays as it is.
  EXPECT_EQ(converter.DoubleListToJson(&doubles), "[1.0,0.25,-3.0]");
  const IntegerList integers{1, -2};
  EXPECT_EQ(converter.IntegerListToJson(&integers), "[1,-2]");
  const stringList strings{"", "a\tb"};
  EXPECT_EQ(converter.stringListToJson(&strings), R"(["","a\tb"])");
  const stringList empty;
  // An empty list writes as [], unlike the null that a missing list writes.
  EXPECT_EQ(converter.stringListToJson(&empty), "[]");
}

TEST(ScalarListJson, AListOfListsKeepsAnEmptyEntryForEachElementThatIsNoArray) {
  TJsonConverter converter;
  // The element 3 is no array, so it becomes a null entry in its place. The list keeps three
  // entries and the empty inner array stays an empty list, which is why the write-back is
  // [["q","a"],null,[]].
  const auto lists = converter.stringListListFromJson(R"([["q","a"],3,[]])");
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->size(), 3u);
  EXPECT_EQ(lists->at(1), nullptr);
  EXPECT_EQ(converter.stringListListToJson(lists.get()), R"([["q","a"],null,[]])");
}

TEST(FreeFormJson, AnyObjectReadsAsAnEmptyInstanceWrittenAsEmptyObject) {
  TJsonConverter converter;
  // Reading accepts any object but keeps none of its members, so writing it gives {}. An array or
  // null returns nullptr instead.
  const auto bias = converter.TCreateChatCompletionRequestLogitBiasFromJson(R"({"50256":-100})");
  ASSERT_NE(bias, nullptr);
  EXPECT_EQ(converter.TCreateChatCompletionRequestLogitBiasToJson(bias.get()), "{}");
  EXPECT_EQ(converter.TCreateChatCompletionRequestLogitBiasFromJson("[]"), nullptr);
  EXPECT_EQ(converter.TCreateChatCompletionRequestLogitBiasFromJson("null"), nullptr);
}

}  // namespace
