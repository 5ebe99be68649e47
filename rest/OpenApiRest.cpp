/*
 * Builds and checks REST calls. A service takes its base URL, token and request factory from its
 * configuration to create a request, and the request expands its name-value lists into the final
 * URL when sent. A reply outside 2xx becomes EOpenApiClientException carrying that reply.
 */
#include "rest/OpenApiRest.h"

#include "platform/Text.h"
#include "rest/OpenApiHttp.h"
#include "rest/OpenApiJson.h"
#include "rest/OpenApiUtils.h"

std::shared_ptr<IRestRequestFactory> DefaultRequestFactory = std::make_shared<THttpRestRequestFactory>();

// Copied once: assigning DefaultRequestFactory later leaves existing configurations on their old
// factory.
TCustomRestConfig::TCustomRestConfig() : FRequestFactory(DefaultRequestFactory) {}

namespace {

// Replaces every occurrence of `placeholder`, ignoring the case of ASCII letters; the
// inserted text is not searched again.
std::string ReplaceIgnoringCase(const std::string& text, const std::string& placeholder,
                                const std::string& replacement) {
  // Positions found in the lowered copies are used on the original text, so LowerAscii must keep
  // the length; "/pets/{PetId}" with "{petid}" and "7" gives "/pets/7".
  const std::string lowerText = LowerAscii(text);
  const std::string lowerPlaceholder = LowerAscii(placeholder);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = lowerText.find(lowerPlaceholder, from)) != std::string::npos;
       from = at + placeholder.size()) {
    result.append(text, from, at - from);
    result += replacement;
  }
  result.append(text, from);
  return result;
}

constexpr std::size_t kReplyCutUnits = 512;

std::string ClientExceptionMessage(const std::string& msg, IRestResponse& response) {
  std::string message = msg + "\r\nstatus: " + std::to_string(response.StatusCode());
  const std::string body = response.ContentAsString();
  if (!body.empty()) message += "\r\nResponse: " + Utf16Prefix(body, kReplyCutUnits);
  return message;
}

}  // namespace

std::string TRestRequest::PercentEncode(const std::string& Value) { return ::PercentEncode(Value); }

void TRestRequest::AddQueryParam(const std::string& Name, const std::string& Value) {
  FQueryParams.SetValue(Name, Value);
}

void TRestRequest::AddUrlParam(const std::string& Name, const std::string& Value) {
  FUrlParams.SetValue(Name, Value);
}

void TRestRequest::AddHeader(const std::string& Name, const std::string& Value) {
  FHeaders.SetValue(Name, Value);
}

std::string TRestRequest::BuildUrl() {
  std::string url = FUrl;
  for (const auto& [name, value] : FUrlParams.Entries()) {
    // Values are percent-encoded, which turns "{" and "}" into %7B and %7D, so a value cannot form
    // a placeholder that a later name would replace.
    url = ReplaceIgnoringCase(url, "{" + name + "}", PercentEncode(value));
  }
  std::string query;
  // Query parameters use the free PercentEncode, not the virtual member; for a="1 2" and b="x" the
  // URL ends in "?a=1%202&b=x".
  for (const auto& [name, value] : FQueryParams.Entries()) AppendQueryParam(query, name, value);
  if (!query.empty()) url += "?" + query;
  return url;
}

EOpenApiClientException::EOpenApiClientException(const std::string& Msg,
                                                 std::shared_ptr<IRestResponse> Response)
    : Exception(ClientExceptionMessage(Msg, *Response)), FResponse(std::move(Response)) {}

TCustomRestService::TCustomRestService(std::shared_ptr<IRestConfig> Config)
    : FConfig(std::move(Config)) {}

TCustomRestService::~TCustomRestService() = default;

std::unique_ptr<TCustomJsonConverter> TCustomRestService::CreateConverter() {
  return std::make_unique<TCustomJsonConverter>();
}

TCustomJsonConverter* TCustomRestService::Converter() {
  // Created here rather than in the constructor, so a derived service's CreateConverter override
  // is the one called.
  if (!FConverter) FConverter = CreateConverter();
  return FConverter.get();
}

std::string TCustomRestService::SanitizedBaseUrl() {
  std::string url = FConfig->GetBaseUrl();
  if (url.empty()) throw EArgumentException("Invalid BaseUrl");
  if (url.back() == '/') url.pop_back();
  return url;
}

std::shared_ptr<IRestRequest> TCustomRestService::CreateRequest(const std::string& UrlPath,
                                                                const std::string& HttpMethod) {
  const std::shared_ptr<IRestRequestFactory> factory = FConfig->GetRequestFactory();
  if (!factory) throw Exception("No request factory is installed");
  std::shared_ptr<IRestRequest> request = factory->CreateRequest();
  std::string url = SanitizedBaseUrl();
  if (!UrlPath.empty() && UrlPath.front() != '/') url += '/';
  url += UrlPath;
  request->SetUrl(url);
  request->SetMethod(HttpMethod);
  const std::string token = FConfig->GetAccessToken();
  if (!token.empty()) request->AddHeader("Authorization", "Bearer " + token);
  return request;
}

void TCustomRestService::CheckError(const std::shared_ptr<IRestResponse>& Response) {
  const int32_t status = Response->StatusCode();
  if (status < 200 || status >= 300) throw EOpenApiClientException("Request failed", Response);
}
