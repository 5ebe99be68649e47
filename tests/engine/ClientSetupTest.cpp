/*
 * Tests how the chat engine hands the configured API key to its client. The key reaches the client
 * only when a user name is found in USERNAME, or else in USER, and it is trimmed of the blanks and
 * line breaks around it. The client made by the first GetClient call is kept, with or without a
 * key, so later changes to the key or later refusals do not touch it. The fixture stores a key
 * before each test, and ScopedEnv sets or clears the user variables for one test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Chatter.h"
#include "platform/Exception.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace {

class ClientSetupTest : public ::testing::Test {
 protected:
  // Every fixture test starts with this key in the workbench state.
  ClientSetupTest() { H.State().SetCApiKeyVar2("sk-configured"); }
  WorkbenchHarness H;
  TChatter40 Engine{H.Workbench};
};

TEST_F(ClientSetupTest, AKnownUserGivesTheConfiguredKeyToTheClientOnce) {
  const ScopedEnv userName("USERNAME", "teacher");
  const auto client = Engine.GetClient();
  EXPECT_EQ(client->GetConfig()->GetAccessToken(), "sk-configured");
  // Changing the stored key after the first call must not reach the client that already exists.
  H.State().SetCApiKeyVar2("sk-changed");
  EXPECT_EQ(Engine.Client(), client);  // kept: the gate is not asked again
  EXPECT_EQ(client->GetConfig()->GetAccessToken(), "sk-configured");
  EXPECT_EQ(H.Drain(), std::vector<std::string>{""});
}

TEST_F(ClientSetupTest, TheTokenIsTheKeyWithoutTheBlanksAndLineBreaksAroundIt) {
  // A config.txt saved by an editor ends in a line break, which no header can carry.
  const ScopedEnv userName("USERNAME", "teacher");
  H.State().SetCApiKeyVar2(" sk-configured\r\n");
  EXPECT_EQ(Engine.GetClient()->GetConfig()->GetAccessToken(), "sk-configured");
}

TEST_F(ClientSetupTest, ARefusedClientIsKeptWithoutAKeyAndNotRefusedAgain) {
  // An unset USERNAME and an empty USER leave the user unknown, so the gate refuses the key.
  const ScopedEnv userName("USERNAME", std::nullopt);
  const ScopedEnv user("USER", "");
  try {
    Engine.GetClient();
    ADD_FAILURE() << "the gate let the key through";
  } catch (const Exception& error) {
    EXPECT_EQ(error.ClassName(), "Exception");
    EXPECT_EQ(error.Message(), "API key not provided.");
  }
  // The refusal leaves four log lines once the dispatcher queue is drained.
  EXPECT_EQ(H.Drain().size(), 4u);
  const auto client = Engine.GetClient();
  EXPECT_EQ(client->GetConfig()->GetAccessToken(), "");
  // Nothing was queued on the second call, so the gate was not consulted again.
  EXPECT_EQ(H.Ui->Drain(), 0u);
  // The log line never shows the key itself.
  for (const auto& line : H.View.Lines) EXPECT_EQ(line.find("sk-configured"), std::string::npos) << line;
}

// An empty USERNAME counts as missing and defers to USER; both empty or both unset refuse.
TEST(ApiKeyGateTest, TheUserIsKnownByUsernameOrElseByUser) {
  const struct {
    std::optional<std::string> UserName;
    std::optional<std::string> User;
    bool Known;
  } cases[] = {
      {"teacher", std::nullopt, true}, {std::nullopt, "teacher", true}, {"", "teacher", true},
      {"", "", false},                 {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const ScopedEnv userName("USERNAME", c.UserName);
    const ScopedEnv user("USER", c.User);
    WorkbenchHarness h;
    h.State().SetCApiKeyVar2("sk-configured");
    TChatter40 engine(h.Workbench);
    // The sentinel stays in place when GetAPIKey throws, so a refusal shows as "<refused>".
    std::string key = "<refused>";
    try {
      key = engine.GetAPIKey();
    } catch (const Exception&) {
    }
    EXPECT_EQ(key, c.Known ? "sk-configured" : "<refused>")
        << "USERNAME " << c.UserName.value_or("<unset>") << ", USER " << c.User.value_or("<unset>");
  }
}

}  // namespace
