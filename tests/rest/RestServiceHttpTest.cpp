/*
 * Runs TCustomRestService against a local fake server over HTTP. The fixture points a config at
 * the server's v1/ root with an access token. PostAndCheck builds a POST to chat/completions,
 * executes it and passes the response to CheckError. The tests then inspect what the server
 * recorded. They also check the messages of the EOpenApiClientException that CheckError raises for
 * replies outside 2xx, including how the reply body is cut and decoded.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "rest/OpenApiHttp.h"
#include "tests/support/FakeApiServer.h"

namespace {

// A service on the fake server's /v1/ root, reached through the default (HTTP) request
// factory.
class RestServiceHttpTest : public ::testing::Test {
 protected:
  RestServiceHttpTest() {
    FConfig = std::make_shared<TCustomRestConfig>();
    // Request paths are appended to this base, so the server sees /v1/chat/completions.
    FConfig->SetBaseUrl(FServer.BaseUrl() + "v1/");
    FConfig->SetAccessToken("sk-test");
  }

  // Posts a chat request and checks the reply; the exception's message, or "" when none.
  std::string PostAndCheck() {
    TCustomRestService service(FConfig);
    const auto request = service.CreateRequest("chat/completions", "POST");
    request->AddHeader("Content-Type", "application/json");
    request->AddHeader("Accept", "application/json");
    request->AddBody("{\"model\":\"m\"}");
    const auto response = request->Execute();
    try {
      service.CheckError(response);
    } catch (const EOpenApiClientException& e) {
      // The exception carries the same response it was raised for.
      EXPECT_EQ(e.Response(), response);
      return e.Message();
    }
    return {};
  }

  FakeApiServer FServer;
  std::shared_ptr<IRestConfig> FConfig;
};

TEST_F(RestServiceHttpTest, SendsTheBearerRequestAndAcceptsExactly2xx) {
  const struct {
    int status;
    bool raises;
  } cases[] = {{200, false}, {299, false}, {300, true}, {404, true}};
  for (const auto& c : cases) {
    FServer.SetReply("POST", "/v1/chat/completions", FakeReply(c.status));
    // 299 still passes and 300 already fails.
    EXPECT_EQ(PostAndCheck() != "", c.raises) << c.status;
  }
  const auto requests = FServer.Requests();
  // One request is recorded per case.
  ASSERT_EQ(requests.size(), 4u);
  const RecordedRequest& sent = requests.front();
  EXPECT_EQ(sent.Target, "/v1/chat/completions");
  EXPECT_EQ(sent.Header("Authorization"), "Bearer sk-test");
  std::vector<std::string> ours;
  // Only our three headers are kept, since other headers may be added on the way. They must arrive
  // in the order they were set, with Authorization first.
  for (const std::string& name : sent.HeaderNames()) {
    if (name == "Authorization" || name == "Content-Type" || name == "Accept") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Authorization", "Content-Type", "Accept"}));
  EXPECT_EQ(sent.Body, "{\"model\":\"m\"}");
}

TEST_F(RestServiceHttpTest, ErrorMessageCutsALongBodyAt512Utf16UnitsWithoutSplittingACharacter) {
  // 511 units, then a character outside the BMP on units 512 and 513, then 87 more: 600.
  const std::string head = "\xC3\xA9" + std::string(510, 'a');
  const std::string body = head + "\xF0\x9F\x98\x80" + std::string(87, 'b');
  ASSERT_EQ(Utf16Length(body), 600u);
  FServer.SetReply("POST", "/v1/chat/completions",
                   FakeReply(401, {{"Content-Type", "application/json"}}, body));
  // Cutting at 512 would split the surrogate pair, so the message stops after head.
  EXPECT_EQ(PostAndCheck(), "Request failed\r\nstatus: 401\r\nResponse: " + head);
}

TEST_F(RestServiceHttpTest, ErrorMessageDecodesTheBodyAndLeavesOutAnEmptyOne) {
  FServer.SetReply("POST", "/v1/chat/completions",
                   FakeReply(400, {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "caf\xE9"));
  // The ISO-8859-1 byte is decoded to é in UTF-8.
  EXPECT_EQ(PostAndCheck(), "Request failed\r\nstatus: 400\r\nResponse: caf\xC3\xA9");

  FServer.SetReply("POST", "/v1/chat/completions", FakeReply(500));
  // With an empty body, the Response line is left out.
  EXPECT_EQ(PostAndCheck(), "Request failed\r\nstatus: 500");
}

TEST_F(RestServiceHttpTest, UnknownCharsetOfAnErrorReplyRaisesTheEncodingError) {
  FServer.SetReply("POST", "/v1/chat/completions",
                   FakeReply(500, {{"Content-Type", "text/plain; charset=no-such-set"}}, "x"));
  TCustomRestService service(FConfig);
  const auto request = service.CreateRequest("/chat/completions", "POST");
  // The unknown charset raises EEncodingError from CheckError, not the client exception.
  EXPECT_THROW(service.CheckError(request->Execute()), EEncodingError);
}

}  // namespace
