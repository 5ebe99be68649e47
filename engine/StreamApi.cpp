#include "engine/StreamApi.h"

#include <string_view>

#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace {

constexpr int ConnectionTimeoutMs = 60000;
constexpr int ResponseTimeoutMs = 240000;

// Sends one streamed POST to `path` under the API root and feeds the reply into `reader`
// as it arrives. The reader and the client are freed by the caller's scope whatever
// happens; Flush runs only when the request completed.
void ExecuteStream(TSSEReaderBase& reader, const std::string& ApiKey, std::string_view path,
                   std::string body) {
  HttpClient client;
  client.SetConnectionTimeout(ConnectionTimeoutMs);
  client.SetResponseTimeout(ResponseTimeoutMs);

  HttpRequest request("POST", ApiRoot() + std::string(path));
  // A key file saved by a text editor often ends in a line break, which no header can
  // carry: the key goes out without the blanks and line breaks around it.
  request.AddHeader("Authorization", "Bearer " + Trim(ApiKey));
  request.AddHeader("Content-Type", "application/json");
  request.AddHeader("Accept", "text/event-stream");
  request.AddHeader("Cache-Control", "no-cache");
  request.AddHeader("Connection", "keep-alive");
  request.SetBody(std::move(body));

  client.Execute(request, [&reader](std::string_view chunk) {
    // The reader keeps the whole reply, so a stream that never ends (a server gone wrong)
    // is cut where any other reply would be refused, before it takes memory without bound.
    if (chunk.size() > HttpClient::MaxBodyBytes - reader.RespStream().size()) {
      throw EHttpTransportError("The streamed reply is larger than " +
                                std::to_string(HttpClient::MaxBodyBytes / (1024 * 1024)) +
                                " MiB; the rest was not read");
    }
    reader.RespStream().append(chunk);
    reader.ReceiveData();
  });
  reader.Flush();
}

}  // namespace

void StreamResponses(const std::string& ApiKey, const std::string& /*Model*/,
                     const std::string& ResponsesBodyJson, const TDeltaProc& OnDelta,
                     const TNoArgProc& OnDone) {
  TSSEReader5 reader(OnDelta, OnDone);
  ExecuteStream(reader, ApiKey, "responses", ResponsesBodyJson);
}

void StreamChatCompletion(const std::string& ApiKey, const std::string& Model,
                          const std::string& MessagesJson, const TDeltaProc& OnDelta,
                          const TNoArgProc& OnDone) {
  std::string body = "{\"model\":";
  // Written as a JSON string, so that a quotation mark or line break in a model name
  // cannot break the body or add members; ordinary names come out as they stand.
  AppendJsonString(body, Model, JsonEscaping::Engine);
  body += ",\"stream\":true,\"messages\":";
  body += MessagesJson;
  body += ",\"temperature\":0.2}";
  TSSEReader reader(OnDelta, OnDone);
  ExecuteStream(reader, ApiKey, "chat/completions", std::move(body));
}
