#pragma once
// REST client runtime: configuration, client base, request factory, requests and the
// service base.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "rest/NameValueList.h"

class TCustomJsonConverter;

// A received reply. Every HTTP status is a normal reply here.
class IRestResponse {
 public:
  virtual ~IRestResponse() = default;
  virtual int32_t StatusCode() = 0;
  // The body decoded by the charset its Content-Type names (UTF-8 when none).
  virtual std::string ContentAsString() = 0;
  virtual std::vector<uint8_t> ContentAsBytes() = 0;
  // The first reply header of that name (ASCII letters folded); "" when there is none.
  virtual std::string GetHeader(const std::string& Name) = 0;
};

// A REST call being assembled: a URL template with "{name}" placeholders, a method, URL and
// query parameters, headers and a text body. Setting a parameter or header to an empty value
// removes it.
class IRestRequest {
 public:
  virtual ~IRestRequest() = default;
  virtual void SetUrl(const std::string& Url) = 0;
  virtual void SetMethod(const std::string& HttpMethod) = 0;
  virtual void AddQueryParam(const std::string& Name, const std::string& Value) = 0;
  virtual void AddUrlParam(const std::string& Name, const std::string& Value) = 0;
  virtual void AddHeader(const std::string& Name, const std::string& Value) = 0;
  // The last call wins; an empty text leaves the request without a body.
  virtual void AddBody(const std::string& Value) = 0;
  virtual std::shared_ptr<IRestResponse> Execute() = 0;
};

class IRestRequestFactory {
 public:
  virtual ~IRestRequestFactory() = default;
  virtual std::shared_ptr<IRestRequest> CreateRequest() = 0;
};

class IRestConfig {
 public:
  virtual ~IRestConfig() = default;
  virtual std::string GetAccessToken() = 0;
  virtual std::string GetBaseUrl() = 0;
  virtual void SetAccessToken(const std::string& Value) = 0;
  virtual void SetBaseUrl(const std::string& Value) = 0;
  virtual std::shared_ptr<IRestRequestFactory> GetRequestFactory() = 0;
  virtual void SetRequestFactory(std::shared_ptr<IRestRequestFactory> Value) = 0;
};

// Derived client interfaces and TCustomRestClient inherit this virtually, so that a client
// implementing both holds it once.
class IRestClient {
 public:
  virtual ~IRestClient() = default;
  virtual std::shared_ptr<IRestConfig> GetConfig() = 0;
};

// Every configuration takes its factory from here when it is created. It holds the HTTP
// request factory (OpenApiHttp) from program start on; tests may put another one here.
extern std::shared_ptr<IRestRequestFactory> DefaultRequestFactory;

class TCustomRestConfig : public IRestConfig {
 public:
  TCustomRestConfig();
  std::string GetAccessToken() override { return FAccessToken; }
  std::string GetBaseUrl() override { return FBaseUrl; }
  void SetAccessToken(const std::string& Value) override { FAccessToken = Value; }
  void SetBaseUrl(const std::string& Value) override { FBaseUrl = Value; }
  std::shared_ptr<IRestRequestFactory> GetRequestFactory() override { return FRequestFactory; }
  void SetRequestFactory(std::shared_ptr<IRestRequestFactory> Value) override {
    FRequestFactory = std::move(Value);
  }

 private:
  std::string FBaseUrl;
  std::string FAccessToken;
  std::shared_ptr<IRestRequestFactory> FRequestFactory;
};

class TCustomRestClient : public virtual IRestClient {
 public:
  explicit TCustomRestClient(std::shared_ptr<IRestConfig> Config) : FConfig(std::move(Config)) {}
  std::shared_ptr<IRestConfig> GetConfig() override { return FConfig; }

 private:
  const std::shared_ptr<IRestConfig> FConfig;
};

// Everything of a request but sending it.
class TRestRequest : public IRestRequest {
 public:
  virtual std::string PercentEncode(const std::string& Value);

  void SetUrl(const std::string& Url) final { FUrl = Url; }
  void SetMethod(const std::string& HttpMethod) final { FMethod = HttpMethod; }
  void AddQueryParam(const std::string& Name, const std::string& Value) override;
  void AddUrlParam(const std::string& Name, const std::string& Value) override;
  void AddHeader(const std::string& Name, const std::string& Value) final;
  void AddBody(const std::string& Value) override { FBody = Value; }

  // The template with its placeholders filled (ignoring case), then "?" and the query
  // parameters when there are any.
  std::string BuildUrl();

 protected:
  std::string FUrl;
  std::string FMethod;
  TNameValueList FQueryParams;
  TNameValueList FUrlParams;
  TNameValueList FHeaders;
  std::string FBody;
};

// Raised for every reply whose status lies outside 200..299. Its message holds the status
// and the start of the body; the reply stays readable through Response().
class EOpenApiClientException : public Exception {
 public:
  EOpenApiClientException(const std::string& Msg, std::shared_ptr<IRestResponse> Response);
  std::string ClassName() const override { return "EOpenApiClientException"; }
  const std::shared_ptr<IRestResponse>& Response() const { return FResponse; }

 private:
  std::shared_ptr<IRestResponse> FResponse;
};

// Base of the services: ready requests from a configuration, the status check, and a JSON
// converter made on first use.
class TCustomRestService {
 public:
  explicit TCustomRestService(std::shared_ptr<IRestConfig> Config);
  virtual ~TCustomRestService();
  TCustomRestService(const TCustomRestService&) = delete;
  TCustomRestService& operator=(const TCustomRestService&) = delete;

  const std::shared_ptr<IRestConfig>& Config() const { return FConfig; }
  // The same converter on every call; the service owns it.
  TCustomJsonConverter* Converter();

  // A new request from the configuration's factory, its URL the base URL (less one trailing
  // "/") joined to `UrlPath`, with "Authorization: Bearer <token>" when a token is set.
  std::shared_ptr<IRestRequest> CreateRequest(const std::string& UrlPath,
                                              const std::string& HttpMethod);
  // Raises EOpenApiClientException for a status outside 200..299.
  void CheckError(const std::shared_ptr<IRestResponse>& Response);
  // The base URL less one trailing "/"; an empty one raises EArgumentException.
  std::string SanitizedBaseUrl();

 protected:
  virtual std::unique_ptr<TCustomJsonConverter> CreateConverter();

 private:
  const std::shared_ptr<IRestConfig> FConfig;
  std::unique_ptr<TCustomJsonConverter> FConverter;
};
