#pragma once
// The fake API server with the API root (OPENAI_BASE_URL) pointed at its "/v1/" while this
// lives, so that every request the program sends reaches it.

#include <vector>

#include "tests/support/FakeApiServer.h"
#include "tests/support/ScopedEnv.h"

class FakeOpenAIApi {
 public:
  std::vector<RecordedRequest> Requests() const { return Server.Requests(); }

  FakeApiServer Server;

 private:
  ScopedEnv FBaseUrl{"OPENAI_BASE_URL", Server.BaseUrl() + "v1/"};
};
