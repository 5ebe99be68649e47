/*
 * Checks that environment variables are read as stored, with empty text for an unset one, and that
 * the API root falls back to a default when the base URL variable is unset or empty.
 */
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnv.h"

namespace {

TEST(Environment, ReadsVariablesAndGivesEmptyForUnset) {
  ScopedEnv set("QV_TEST_VARIABLE", "value \xE3\x81\x82");
  ScopedEnv unset("QV_TEST_UNSET", std::nullopt);
  EXPECT_EQ(GetEnvironmentVariable("QV_TEST_VARIABLE"), "value \xE3\x81\x82");
  EXPECT_EQ(GetEnvironmentVariable("QV_TEST_UNSET"), "");
}

// A trailing slash is added only when the given URL lacks one, so a URL with one is not doubled.
TEST(Environment, ApiRootEndsInSlash) {
  const struct {
    std::optional<std::string> baseUrl;
    const char* root;
  } cases[] = {
      {std::nullopt, "https://api.openai.com/v1/"},
      {"", "https://api.openai.com/v1/"},
      {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/"},
      {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080/v1/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baseUrl.value_or("(unset)"));
    ScopedEnv baseUrl("OPENAI_BASE_URL", c.baseUrl);
    EXPECT_EQ(ApiRoot(), c.root);
  }
}

}  // namespace
