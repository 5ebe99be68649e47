#pragma once
// The OpenAI API client: a configuration preset for the API's v1 root and the client facade.

#include <memory>

#include "rest/OpenApiRest.h"

class IOpenAIClient : public IRestClient {};

class TOpenAIConfig : public TCustomRestConfig {
 public:
  TOpenAIConfig();
};

class TOpenAIClient : public TCustomRestClient, public IOpenAIClient {
 public:
  TOpenAIClient();
  std::shared_ptr<IRestConfig> GetConfig() override { return TCustomRestClient::GetConfig(); }
};
