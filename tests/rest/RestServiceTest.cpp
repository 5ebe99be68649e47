/*
 * Checks the REST service layer against a recording request factory and stub responses. It covers
 * how a config picks up the default factory, how CreateRequest builds the URL and the
 * Authorization header, and how CheckError accepts or rejects a status. For rejected statuses it
 * checks the text of the EOpenApiClientException message.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "rest/OpenApiJson.h"
#include "rest/OpenApiRest.h"
#include "tests/rest/RestTestDoubles.h"

namespace {

// Installs a recording factory as the default one for the test's lifetime.
class RestServiceTest : public ::testing::Test {
 protected:
  // The global factory is saved before it is replaced, so the destructor can put it back and a
  // test that swaps it again (as the first test does) leaves nothing behind for the next test.
  RestServiceTest() : FSaved(DefaultRequestFactory) {
    DefaultRequestFactory = std::make_shared<TRecordingRequestFactory>();
  }
  ~RestServiceTest() override { DefaultRequestFactory = FSaved; }

  // The token defaults to empty, and the bearer test shows that an empty token adds no header.
  static std::shared_ptr<IRestConfig> Config(const std::string& baseUrl,
                                             const std::string& token = "") {
    auto config = std::make_shared<TCustomRestConfig>();
    config->SetBaseUrl(baseUrl);
    config->SetAccessToken(token);
    return config;
  }

  // The reference form of dynamic_cast throws std::bad_cast if the request did not come from the
  // recording factory, so a wrong type fails the test instead of being read.
  static TRecordingRequest& Recorded(const std::shared_ptr<IRestRequest>& request) {
    return dynamic_cast<TRecordingRequest&>(*request);
  }

 private:
  std::shared_ptr<IRestRequestFactory> FSaved;
};

TEST_F(RestServiceTest, NewConfigIsEmptyAndKeepsTheFactoryOfItsCreation) {
  // The factory is captured before the config exists and replaced after it, so the check below
  // proves the config keeps the default it saw when built, not the current one.
  const auto factory = DefaultRequestFactory;
  TCustomRestConfig config;
  DefaultRequestFactory = std::make_shared<TRecordingRequestFactory>();
  EXPECT_EQ(config.GetBaseUrl(), "");
  EXPECT_EQ(config.GetAccessToken(), "");
  EXPECT_EQ(config.GetRequestFactory(), factory);

  // The token is kept as given, blanks included, and can be set back to empty.
  config.SetAccessToken(" key ");
  EXPECT_EQ(config.GetAccessToken(), " key ");
  config.SetAccessToken("");
  EXPECT_EQ(config.GetAccessToken(), "");
}

TEST_F(RestServiceTest, ClientReturnsTheSameConfigOnEveryCall) {
  TCustomRestClient client(std::make_shared<TCustomRestConfig>());
  client.GetConfig()->SetAccessToken("k");
  EXPECT_EQ(client.GetConfig(), client.GetConfig());
  EXPECT_EQ(client.GetConfig()->GetAccessToken(), "k");
}

// In the table, the base loses one trailing slash and the path one leading slash before they are
// joined with a single slash. So "v1//" plus "/models" keeps "//models", an empty path leaves no
// slash at all, and "/" plus "" gives "".
TEST_F(RestServiceTest, CreateRequestJoinsBaseUrlAndPathWithOneSlash) {
  const struct {
    std::string base, path, expected;
  } cases[] = {
      {"https://api.example.com/v1/", "/chat/completions", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1/", "chat/completions", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1", "/chat/completions", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1", "chat/completions", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1/", "", "https://api.example.com/v1"},
      {"https://api.example.com/v1//", "/models", "https://api.example.com/v1//models"},
      {"/", "/models", "/models"},
      {"/", "", ""},
  };
  for (const auto& c : cases) {
    TCustomRestService service(Config(c.base));
    const auto request = service.CreateRequest(c.path, "POST");
    EXPECT_EQ(Recorded(request).Url(), c.expected) << c.base << " + " << c.path;
    EXPECT_EQ(Recorded(request).Method(), "POST");
  }
}

// A base of "/" is accepted (see the table above), yet an empty base is not; FAIL catches a call
// that returns normally.
TEST_F(RestServiceTest, EmptyBaseUrlIsRejected) {
  TCustomRestService service(Config(""));
  try {
    service.CreateRequest("/models", "GET");
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Invalid BaseUrl");
  }
}

// The token is read when each request is built. The first request, made before the token was set,
// has no headers. The second carries "Bearer " followed by the untrimmed token, hence the two
// spaces.
TEST_F(RestServiceTest, BearerHeaderOnlyWithATokenAndTakenWhenTheRequestIsBuilt) {
  const auto config = Config("https://h/v1/");
  TCustomRestService service(config);
  const auto withoutToken = service.CreateRequest("/models", "GET");
  config->SetAccessToken(" sk-1 ");
  const auto withToken = service.CreateRequest("/models", "GET");

  EXPECT_TRUE(Recorded(withoutToken).Headers().empty());
  const std::vector<TNameValueList::TEntry> expected{{"Authorization", "Bearer  sk-1 "}};
  EXPECT_EQ(Recorded(withToken).Headers(), expected);
}

// A null factory must surface as an Exception, not as a dereference of a null pointer.
TEST_F(RestServiceTest, ConfigWithoutFactoryRaisesInsteadOfCrashing) {
  const auto config = Config("https://h/v1/");
  config->SetRequestFactory(nullptr);
  TCustomRestService service(config);
  EXPECT_THROW(service.CreateRequest("/models", "GET"), Exception);
}

TEST_F(RestServiceTest, ConverterIsMadeOnceAndKept) {
  TCustomRestService service(Config("https://h/"));
  TCustomJsonConverter* converter = service.Converter();
  ASSERT_NE(converter, nullptr);
  // Two calls must return the same object.
  EXPECT_EQ(service.Converter(), converter);
}

// The cases sit on both edges, 199/200 and 299/300, and include 0 and a negative status.
TEST_F(RestServiceTest, CheckErrorPassesExactly200To299) {
  TCustomRestService service(Config("https://h/"));
  for (const int status : {200, 201, 204, 299}) {
    EXPECT_NO_THROW(service.CheckError(std::make_shared<TStubResponse>(status, ""))) << status;
  }
  for (const int status : {0, 100, 199, 300, 302, 404, 500, -1}) {
    EXPECT_THROW(service.CheckError(std::make_shared<TStubResponse>(status, "")),
                 EOpenApiClientException)
        << status;
  }
}

// Also checks that the exception holds the very response passed in. When nothing is thrown it
// records a failure and returns "", so the caller's comparison fails too.
std::string MessageOf(int32_t status, const std::string& body) {
  TCustomRestService service(std::make_shared<TCustomRestConfig>());
  const auto response = std::make_shared<TStubResponse>(status, body);
  try {
    service.CheckError(response);
  } catch (const EOpenApiClientException& e) {
    EXPECT_EQ(e.Response(), response);
    EXPECT_EQ(e.ClassName(), "EOpenApiClientException");
    return e.Message();
  }
  ADD_FAILURE() << "no exception for " << status;
  return {};
}

// The message is "Request failed", CRLF, "status: N"; the CRLF and "Response: " part is added only
// for a non-empty body.
TEST(EOpenApiClientException, MessageHoldsStatusAndTheBodyCutTo512Utf16Units) {
  EXPECT_EQ(MessageOf(401, "{\"error\":\"bad key\"}"),
            "Request failed\r\nstatus: 401\r\nResponse: {\"error\":\"bad key\"}");
  EXPECT_EQ(MessageOf(500, ""), "Request failed\r\nstatus: 500");
  EXPECT_EQ(MessageOf(-3, ""), "Request failed\r\nstatus: -3");

  // A body of exactly 512 units is kept whole, so the limit is inclusive.
  const std::string exactly512(512, 'x');
  EXPECT_EQ(MessageOf(404, exactly512), "Request failed\r\nstatus: 404\r\nResponse: " + exactly512);

  // 600 units: an accented letter counts one unit, and a character outside the BMP spans
  // units 512 and 513, so the cut falls before it.
  const std::string accented = "\xC3\xA9";
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
  // The head is 1 + 510 = 511 units, the clef adds 2, and the 87 b's bring the total to the
  // asserted 600. The expected message keeps only the head, so the surrogate pair is dropped whole
  // rather than split.
  const std::string head = accented + std::string(510, 'a');
  const std::string body = head + clef + std::string(87, 'b');
  ASSERT_EQ(Utf16Length(body), 600u);
  EXPECT_EQ(MessageOf(404, body), "Request failed\r\nstatus: 404\r\nResponse: " + head);
}

// The client exception must be catchable through the general Exception type.
TEST(EOpenApiClientException, IsCaughtAsAGeneralError) {
  TCustomRestService service(std::make_shared<TCustomRestConfig>());
  EXPECT_THROW(service.CheckError(std::make_shared<TStubResponse>(404, "x")), Exception);
}

}  // namespace
