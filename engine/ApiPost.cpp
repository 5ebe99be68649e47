#include "engine/ApiPost.h"

#include <utility>

#include "platform/Environment.h"
#include "platform/Text.h"

namespace {

constexpr int ConnectionTimeoutMs = 60000;
constexpr int ResponseTimeoutMs = 240000;

}  // namespace

HttpClient MakeApiHttpClient() {
  HttpClient client;
  client.SetConnectionTimeout(ConnectionTimeoutMs);
  client.SetResponseTimeout(ResponseTimeoutMs);
  return client;
}

HttpRequest MakeApiPost(std::string_view Path, const std::string& ApiKey, std::string_view Accept,
                        std::string BodyJson) {
  HttpRequest request("POST", ApiRoot() + std::string(Path));
  // A key file saved by a text editor often ends in a line break, which no header can
  // carry: the key goes out without the blanks and line breaks around it.
  request.AddHeader("Authorization", "Bearer " + Trim(ApiKey));
  request.AddHeader("Content-Type", "application/json");
  request.AddHeader("Accept", std::string(Accept));
  request.SetBody(std::move(BodyJson));
  return request;
}
