#include "openai/OpenAIClient.h"

#include "platform/Environment.h"

TOpenAIConfig::TOpenAIConfig() { SetBaseUrl(ApiRoot()); }

TOpenAIClient::TOpenAIClient() : TCustomRestClient(std::make_shared<TOpenAIConfig>()) {}
