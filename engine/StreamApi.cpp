#include "engine/StreamApi.h"

#include <string_view>
#include <utility>

#include "engine/ApiPost.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"

namespace {

// Sends one streamed POST to `path` under the API root and feeds the reply into `reader`
// as it arrives. The reader is freed by the caller's scope whatever happens; Flush runs
// only when the request completed.
void ExecuteStream(TSSEReaderBase& reader, const std::string& ApiKey, std::string_view path,
                   std::string body) {
  HttpRequest request = MakeApiPost(path, ApiKey, "text/event-stream", std::move(body));
  request.AddHeader("Cache-Control", "no-cache");
  request.AddHeader("Connection", "keep-alive");

  MakeApiHttpClient().Execute(request, [&reader](std::string_view chunk) {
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
