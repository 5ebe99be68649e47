#pragma once
// Requests that are sent over HTTP(S) with the platform HTTP client, and their replies.

#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "rest/OpenApiRest.h"

class THttpRestRequest : public TRestRequest {
 public:
  // Sends the request on the calling thread with a client of its own and returns when the
  // whole reply is in. Any HTTP status is a reply; transport failures raise
  // EHttpTransportError. Headers go out in the order their names were first added.
  std::shared_ptr<IRestResponse> Execute() override;
};

// Keeps the client that received the reply and the reply with its whole body.
class THttpRestResponse : public IRestResponse {
 public:
  THttpRestResponse(HttpResponse Response, std::unique_ptr<HttpClient> Client);

  int32_t StatusCode() override { return FResponse.StatusCode(); }
  // Decodes the whole body again on every call; an unknown charset raises EEncodingError.
  std::string ContentAsString() override { return FResponse.BodyAsText(); }
  std::vector<uint8_t> ContentAsBytes() override;
  std::string GetHeader(const std::string& Name) override { return FResponse.Header(Name); }

 private:
  std::unique_ptr<HttpClient> FClient;
  HttpResponse FResponse;
};

class THttpRestRequestFactory : public IRestRequestFactory {
 public:
  std::shared_ptr<IRestRequest> CreateRequest() override;
};

// Stores a new THttpRestRequestFactory in DefaultRequestFactory. DefaultRequestFactory holds
// one from program start already, so nothing needs to call this.
void InstallHttpRequestFactory();
