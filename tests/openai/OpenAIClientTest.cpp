/*
 * Checks a new TOpenAIClient's configuration and URL building without network traffic. The fixture
 * swaps the global DefaultRequestFactory for one whose requests never send and only remember
 * themselves. It also clears OPENAI_BASE_URL through ScopedEnv. The tests read the default root
 * and token, check that each client has its own configuration, and read the URL a
 * TCustomRestService builds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "openai/OpenAIClient.h"
#include "tests/support/ScopedEnv.h"

namespace {

// Requests that are built but never sent, so the URL a service makes can be read.
class UnsentRequest : public TRestRequest {
 public:
  // Returns nullptr and sends nothing; the tests only build a request and read its URL.
  std::shared_ptr<IRestResponse> Execute() override { return nullptr; }
};

class UnsentRequestFactory : public IRestRequestFactory {
 public:
  std::shared_ptr<IRestRequest> CreateRequest() override {
    // Keeps the most recently created request so a test can call BuildUrl on it after the service
    // built it.
    Last = std::make_shared<UnsentRequest>();
    return Last;
  }
  std::shared_ptr<UnsentRequest> Last;
};

// The clients are made with the real API root: no OPENAI_BASE_URL, no installed factory.
class OpenAIClientTest : public ::testing::Test {
 protected:
  OpenAIClientTest() {
    // Saved here and restored in the destructor, so the factory installed for one test does not
    // stay installed for the next.
    FSavedFactory = DefaultRequestFactory;
    DefaultRequestFactory = Factory;
  }
  ~OpenAIClientTest() override { DefaultRequestFactory = FSavedFactory; }

  std::shared_ptr<UnsentRequestFactory> Factory = std::make_shared<UnsentRequestFactory>();

 private:
  ScopedEnv FNoBaseUrl{"OPENAI_BASE_URL", std::nullopt};
  std::shared_ptr<IRestRequestFactory> FSavedFactory;
};

TEST_F(OpenAIClientTest, ANewClientPointsAtTheApiRootWithoutAToken) {
  const std::shared_ptr<IOpenAIClient> client = std::make_shared<TOpenAIClient>();
  const auto config = client->GetConfig();
  EXPECT_EQ(config->GetBaseUrl(), "https://api.openai.com/v1/");
  EXPECT_EQ(config->GetAccessToken(), "");
  // The pointer comparison shows the new client's configuration took the factory installed in
  // DefaultRequestFactory.
  EXPECT_EQ(config->GetRequestFactory(), Factory);
}

TEST_F(OpenAIClientTest, EachClientKeepsOneConfigurationOfItsOwn) {
  const std::shared_ptr<IOpenAIClient> first = std::make_shared<TOpenAIClient>();
  const std::shared_ptr<IOpenAIClient> second = std::make_shared<TOpenAIClient>();
  EXPECT_EQ(first->GetConfig(), first->GetConfig());
  first->GetConfig()->SetAccessToken("sk-first");
  EXPECT_EQ(first->GetConfig()->GetAccessToken(), "sk-first");
  EXPECT_NE(first->GetConfig(), second->GetConfig());
  EXPECT_EQ(second->GetConfig()->GetAccessToken(), "");
}

TEST_F(OpenAIClientTest, RequestsGoUnderTheRootWithoutADoubleSlash) {
  const std::shared_ptr<IOpenAIClient> client = std::make_shared<TOpenAIClient>();
  client->GetConfig()->SetAccessToken("sk-1");
  TCustomRestService service(client->GetConfig());
  service.CreateRequest("/chat/completions", "POST");
  ASSERT_TRUE(Factory->Last);
  // The root ends with a slash and the path starts with one, yet the built URL has exactly one
  // slash between v1 and chat.
  EXPECT_EQ(Factory->Last->BuildUrl(), "https://api.openai.com/v1/chat/completions");
}

}  // namespace
