/*
 * Sends an assembled request through an HTTP client made for that one call, then wraps the reply
 * together with that client, so the client lives as long as the reply object.
 */
#include "rest/OpenApiHttp.h"

std::shared_ptr<IRestResponse> THttpRestRequest::Execute() {
  auto client = std::make_unique<HttpClient>();
  // The URL is built only now, so every parameter added before Execute is in it.
  HttpRequest request(FMethod, BuildUrl());
  for (const auto& [name, value] : FHeaders.Entries()) request.SetHeader(name, value);
  if (!FBody.empty()) request.SetBody(FBody);
  HttpResponse response = client->Execute(request);
  return std::make_shared<THttpRestResponse>(std::move(response), std::move(client));
}

THttpRestResponse::THttpRestResponse(HttpResponse Response, std::unique_ptr<HttpClient> Client)
    : FClient(std::move(Client)), FResponse(std::move(Response)) {}

std::vector<uint8_t> THttpRestResponse::ContentAsBytes() {
  const std::string& body = FResponse.Body();
  return std::vector<uint8_t>(body.begin(), body.end());
}

std::shared_ptr<IRestRequest> THttpRestRequestFactory::CreateRequest() {
  return std::make_shared<THttpRestRequest>();
}

void InstallHttpRequestFactory() { DefaultRequestFactory = std::make_shared<THttpRestRequestFactory>(); }
