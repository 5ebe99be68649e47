#pragma once
// REST client runtime: configuration, client base, request factory, requests and the
// service base.

#include <memory>
#include <string>
#include <vector>

class IRestResponse;
class IRestRequest;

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

class IRestClient {
 public:
  virtual ~IRestClient() = default;
  virtual std::shared_ptr<IRestConfig> GetConfig() = 0;
};

// Every configuration takes its factory from here when it is created. Filled at start-up,
// before any window exists, by InstallHttpRequestFactory (OpenApiHttp).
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

class TCustomRestClient : public IRestClient {
 public:
  explicit TCustomRestClient(std::shared_ptr<IRestConfig> Config) : FConfig(std::move(Config)) {}
  std::shared_ptr<IRestConfig> GetConfig() override { return FConfig; }

 private:
  const std::shared_ptr<IRestConfig> FConfig;
};
