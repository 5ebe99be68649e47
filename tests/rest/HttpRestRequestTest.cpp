/*
 * Checks THttpRestRequest against a local FakeApiServer that records what arrives. URL
 * placeholders and query values are percent-encoded. A repeated header name keeps its first place
 * but takes the last spelling and value. Requests without a body send none, and error statuses
 * come back as ordinary responses. Bodies are decoded by their declared charset, and one request
 * object can be executed twice. The fixture's Send builds and executes a fresh request per call,
 * and OnlyRequest expects the server to have seen exactly one. The last tests cover transport
 * failure and the request factory of a new config.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "rest/OpenApiHttp.h"
#include "tests/support/FakeApiServer.h"

namespace {

class HttpRestRequestTest : public ::testing::Test {
 protected:
  // AddBody is always called, even with the empty default, so the body tests show that an empty
  // body still goes out as none.
  std::shared_ptr<IRestResponse> Send(const std::string& method, const std::string& path,
                                      const std::string& body = "") {
    THttpRestRequest request;
    request.SetUrl(FServer.BaseUrl() + path);
    request.SetMethod(method);
    request.AddBody(body);
    return request.Execute();
  }

  RecordedRequest OnlyRequest() const {
    const auto requests = FServer.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // Returns an empty record instead of reading an empty list, after the size check has already
    // reported the failure.
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  FakeApiServer FServer;
};

// The names of `request`'s headers that are among `names` (ignoring case), in wire order.
std::vector<std::string> WireNamesAmong(const RecordedRequest& request,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> result;
  for (const std::string& name : request.HeaderNames()) {
    // Names are compared with SameText, so the wire spelling is reported exactly as sent.
    if (std::any_of(names.begin(), names.end(), [&](const auto& n) { return SameText(n, name); })) {
      result.push_back(name);
    }
  }
  return result;
}

TEST_F(HttpRestRequestTest, SendsUrlHeadersInFirstInsertionOrderAndTheBody) {
  // The reply is registered under the encoded path, so a match shows that the space in the id
  // became %20.
  FServer.SetReply("POST", "/v1/files/my%20file", FakeReply(200));
  THttpRestRequest request;
  request.SetUrl(FServer.BaseUrl() + "v1/files/{id}");
  request.SetMethod("POST");
  request.AddUrlParam("id", "my file");
  request.AddQueryParam("purpose", "a b");
  request.AddHeader("Authorization", "Bearer sk-1");
  request.AddHeader("Content-Type", "text/plain");
  request.AddHeader("Accept", "application/json");
  request.AddHeader("X-Dropped", "1");
  // Same name as Content-Type in other case, so the header keeps its second position but takes
  // this spelling and value.
  request.AddHeader("content-TYPE", "application/json");
  // Re-adding a name with an empty value drops the header entirely, as the wire names show.
  request.AddHeader("x-dropped", "");
  request.AddBody("{\"text\":\"\xC3\xA9\"}");

  EXPECT_EQ(request.Execute()->StatusCode(), 200);

  const RecordedRequest sent = OnlyRequest();
  EXPECT_EQ(sent.Method, "POST");
  // The query value has its space encoded as %20, like the path placeholder.
  EXPECT_EQ(sent.Target, "/v1/files/my%20file?purpose=a%20b");
  EXPECT_EQ(WireNamesAmong(sent, {"Authorization", "Content-Type", "Accept", "X-Dropped"}),
            (std::vector<std::string>{"Authorization", "content-TYPE", "Accept"}));
  EXPECT_EQ(sent.Header("Authorization"), "Bearer sk-1");
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  EXPECT_EQ(sent.Body, "{\"text\":\"\xC3\xA9\"}");
}

TEST_F(HttpRestRequestTest, RequestWithoutBodySendsNone) {
  FServer.SetReply("GET", "/v1/models", FakeReply(200));
  FServer.SetReply("POST", "/v1/cancel", FakeReply(200));
  Send("GET", "v1/models");
  Send("POST", "v1/cancel");
  const auto requests = FServer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const RecordedRequest& sent : requests) {
    EXPECT_EQ(sent.Body, "") << sent.Method;
    EXPECT_FALSE(sent.HasHeader("Transfer-Encoding")) << sent.Method;
    const std::string length = sent.Header("Content-Length");
    // The POST may carry no Content-Length or zero, while the GET must have none.
    EXPECT_TRUE(length.empty() || length == "0") << sent.Method;
  }
  EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
}

TEST_F(HttpRestRequestTest, ErrorStatusIsANormalReplyWithItsBody) {
  const std::string body = "{\"error\":{\"message\":\"not found\"}}";
  // A 404 is returned as a response rather than raised, with its body and headers readable.
  FServer.SetReply("GET", "/v1/models/x", FakeReply(404, {{"Content-Type", "application/json"}}, body));
  const auto response = Send("GET", "v1/models/x");
  EXPECT_EQ(response->StatusCode(), 404);
  EXPECT_EQ(response->ContentAsString(), body);
  EXPECT_EQ(response->GetHeader("content-type"), "application/json");
  EXPECT_EQ(response->GetHeader("X-Missing"), "");
}

TEST_F(HttpRestRequestTest, GetHeaderGivesTheFirstOfRepeatedReplyHeaders) {
  FServer.SetReply("GET", "/h", FakeReply(200, {{"X-Trace", "first"}, {"x-trace", "second"}}));
  EXPECT_EQ(Send("GET", "h")->GetHeader("X-TRACE"), "first");
}

TEST_F(HttpRestRequestTest, BodyIsDecodedByTheCharsetOfItsContentType) {
  const struct {
    const char* contentType;
    std::string body, text;
  } cases[] = {
      {"application/json", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"application/json; charset=UTF-8", "\xEF\xBB\xBF\xC3\xA9", "\xEF\xBB\xBF\xC3\xA9"},
      {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain;charset=\"windows-1252\"", "\x80", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    FServer.SetReply("GET", "/t", FakeReply(200, {{"Content-Type", c.contentType}}, c.body));
    const auto response = Send("GET", "t");
    EXPECT_EQ(response->ContentAsString(), c.text) << c.contentType;
    // Reading a second time gives the same text, so decoding does not consume the body.
    EXPECT_EQ(response->ContentAsString(), c.text) << "decoded again: " << c.contentType;
    // ContentAsBytes returns the received bytes undecoded.
    EXPECT_EQ(response->ContentAsBytes(), std::vector<uint8_t>(c.body.begin(), c.body.end()))
        << c.contentType;
  }
}

TEST_F(HttpRestRequestTest, EmptyBodyAndUnknownCharset) {
  FServer.SetReply("GET", "/empty", FakeReply(204));
  const auto empty = Send("GET", "empty");
  EXPECT_EQ(empty->ContentAsString(), "");
  EXPECT_TRUE(empty->ContentAsBytes().empty());

  FServer.SetReply("GET", "/odd", FakeReply(200, {{"Content-Type", "text/plain; charset=no-such-set"}}, "x"));
  // An unknown charset raises EEncodingError once the content is read as a string.
  EXPECT_THROW(Send("GET", "odd")->ContentAsString(), EEncodingError);
}

TEST_F(HttpRestRequestTest, ARequestMayBeExecutedAgain) {
  // Two replies queued for one route are served in order, so the second Execute gets "2".
  FServer.AddReply("GET", "/n", FakeReply(200, {}, "1"));
  FServer.AddReply("GET", "/n", FakeReply(200, {}, "2"));
  THttpRestRequest request;
  request.SetUrl(FServer.BaseUrl() + "n");
  request.SetMethod("GET");
  EXPECT_EQ(request.Execute()->ContentAsString(), "1");
  EXPECT_EQ(request.Execute()->ContentAsString(), "2");
}

TEST(HttpRestRequest, TransportFailureRaisesThePlatformError) {
  THttpRestRequest request;
  request.SetUrl("http://127.0.0.1:" + std::to_string(RefusedLocalPort()) + "/v1/models");
  request.SetMethod("GET");
  // Connecting fails, and Execute raises EHttpTransportError instead of returning a response.
  EXPECT_THROW(request.Execute(), EHttpTransportError);
}

TEST(HttpRestRequestFactory, NewConfigsMakeHttpRequestsWithoutAnInstallStep) {
  const auto config = std::make_shared<TCustomRestConfig>();
  // A freshly made config already holds a THttpRestRequestFactory.
  ASSERT_NE(std::dynamic_pointer_cast<THttpRestRequestFactory>(config->GetRequestFactory()), nullptr);
  const auto request = config->GetRequestFactory()->CreateRequest();
  EXPECT_NE(std::dynamic_pointer_cast<THttpRestRequest>(request), nullptr);
  // Each CreateRequest call returns a distinct object.
  EXPECT_NE(config->GetRequestFactory()->CreateRequest(), request);
}

}  // namespace
