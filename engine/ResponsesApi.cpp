/*
 * Builds Responses API requests from the engine's message array and sends one non-streamed
 * request, returning the answer text. MessagesJsonToResponsesInput turns each message into an
 * input item holding one text part. BuildResponsesBodyFromMessages wraps that array with the
 * model, the token limit and the stream flag. SendResponsesNonStream posts a body and turns a
 * status other than 200 into an Exception, carrying the service's error message or else the start
 * of the body. A parsed reply object goes to TakeResponsesAnswer, and an empty answer leaves the
 * raw reply in a file. IsGpt5Model stands apart as the routing test.
 */
#include "engine/ResponsesApi.h"

#include <array>
#include <memory>

#include "engine/ApiPost.h"
#include "engine/ResponsesAnswer.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t ErrorBodyPrefixUnits = 240;

// An assistant message's text is typed "output_text" and any other role's "input_text", with the
// role compared case-folded but written as given; for example {"role":"user","content":"Hi"}
// becomes {"role":"user","content":[{"type":"input_text","text":"Hi"}]}.
std::unique_ptr<JsonValue> MakeInputItem(std::string role, std::string text) {
  const bool isAssistant = SameText(role, "assistant");
  auto part = JsonValue::MakeObject();
  part->AddMember("type", JsonValue::MakeString(isAssistant ? "output_text" : "input_text"));
  part->AddMember("text", JsonValue::MakeString(std::move(text)));
  auto content = JsonValue::MakeArray();
  content->Append(std::move(part));
  auto item = JsonValue::MakeObject();
  item->AddMember("role", JsonValue::MakeString(std::move(role)));
  item->AddMember("content", std::move(content));
  return item;
}

// A message's content as text; an object or array content is taken as its JSON text.
std::string ContentText(const JsonValue* content) {
  if (auto text = ReadAsText(content)) return std::move(*text);
  if (content != nullptr) return WriteJson(*content, JsonEscaping::Engine);
  return {};
}

// A reply from which no answer could be taken is kept beside the executable for a look.
void DebugDumpIfEmpty(const std::string& Raw) {
  // A body that is blank after trimming writes no file; otherwise the file name carries
  // LocalFileStamp() and the body is written followed by CR LF.
  if (Trim(Raw).empty()) return;
  const auto path = ExecutableDir() / ("responses_debug_" + LocalFileStamp() + ".json");
  WriteLegacyTextFile(path, Raw + "\r\n");
}

[[noreturn]] void RaiseHttpError(int status, const std::string& replyText) {
  const std::string prefix = "HTTP " + std::to_string(status) + " /responses";
  // The service's own "error"."message" is preferred; a body that is not an object with such an
  // error, or an empty message, falls through to the raw body.
  if (const auto reply = ParseJson(replyText); reply && reply->IsObject()) {
    if (const JsonValue* error = reply->Find("error"); error != nullptr && error->IsObject()) {
      if (const auto message = ReadAsText(error->Find("message")); message && !message->empty()) {
        throw Exception(prefix + " error: " + *message);
      }
    }
  }
  // Only the first ErrorBodyPrefixUnits of the body, as cut by Utf16Prefix, go into the message.
  throw Exception(prefix + ": " + Utf16Prefix(replyText, ErrorBodyPrefixUnits));
}

}  // namespace

bool IsGpt5Model(std::string_view Model) {
  static constexpr std::array<std::string_view, 5> Models = {"gpt-5", "gpt-5-mini", "gpt-5-nano",
                                                             "o3", "o4-mini"};
  for (const auto name : Models) {
    if (SameText(Model, name)) return true;
  }
  return false;
}

std::string MessagesJsonToResponsesInput(std::string_view MessagesJson) {
  const auto messages = ParseJson(MessagesJson);
  if (!messages || !messages->IsArray()) throw Exception("Invalid MessagesJson for Responses API");
  auto input = JsonValue::MakeArray();
  for (std::size_t i = 0; i < messages->Size(); ++i) {
    const JsonValue& message = messages->At(i);
    auto role = ReadAsText(message.Find("role"));
    // A message whose "role" is missing or not text is sent as "user"; a missing "content" gives
    // an empty text.
    input->Append(MakeInputItem(role ? std::move(*role) : "user", ContentText(message.Find("content"))));
  }
  return WriteJson(*input, JsonEscaping::Engine);
}

std::string BuildResponsesBodyFromMessages(std::string_view Model,
                                           std::string_view MessagesArrayJson, bool Stream,
                                           std::int32_t MaxOut) {
  const std::string input = MessagesJsonToResponsesInput(MessagesArrayJson);
  // The body is assembled by hand in the order model, input, max_output_tokens, stream; "input" is
  // spliced in as already written JSON, and MaxOut is written exactly as given.
  std::string body = "{  \"model\": ";
  // Written as a JSON string, so that a quotation mark or line break in a model name
  // (a config2.txt ending in a line break) cannot break the body or add members.
  AppendJsonString(body, Model, JsonEscaping::Engine);
  body += ",  \"input\": ";
  body += input;
  body += ",  \"max_output_tokens\": ";
  body += std::to_string(MaxOut);
  body += ",  \"stream\": ";
  body += Stream ? "true" : "false";
  body += "}";
  return body;
}

std::string SendResponsesNonStream(const std::string& ApiKey, const std::string& BodyJson) {
  HttpRequest request = MakeApiPost("responses", ApiKey, "application/json", BodyJson);
  request.AddHeader("OpenAI-Beta", "responses-2024-12-01");

  // The status is checked before any parsing, so an error reply never reaches TakeResponsesAnswer;
  // RaiseHttpError always throws.
  const HttpResponse response = MakeApiHttpClient().Execute(request);
  const std::string replyText = response.BodyAsUtf8();
  if (response.StatusCode() != 200) RaiseHttpError(response.StatusCode(), replyText);

  const auto reply = ParseJson(replyText);
  if (!reply || !reply->IsObject()) throw Exception("Invalid JSON from /responses");
  std::string answer = TakeResponsesAnswer(*reply);
  // An empty answer is still returned as ""; the dump only keeps the raw reply for inspection.
  if (answer.empty()) DebugDumpIfEmpty(replyText);
  return answer;
}
