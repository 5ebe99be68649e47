// The HTTP client on the wire, against the fake API server on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "tests/support/FakeApiServer.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Each test gets its own fake server, and each Get uses a fresh HttpClient.
class HttpClientTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& path) const { return Server.BaseUrl() + path; }

  HttpResponse Get(const std::string& path) {
    return HttpClient().Execute(HttpRequest("GET", Url(path)));
  }

  // Returns an empty RecordedRequest when none arrived, so the test continues past the failed size
  // check without indexing an empty vector.
  RecordedRequest OnlyRequest() const {
    const std::vector<RecordedRequest> requests = Server.Requests();
    EXPECT_THAT(requests, SizeIs(1));
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  FakeApiServer Server;
};

// Turns headers into "Name: Value" strings, so that whole header lists compare with ElementsAre.
std::vector<std::string> Lines(const std::vector<HttpHeader>& headers) {
  std::vector<std::string> lines;
  for (const HttpHeader& header : headers) lines.push_back(header.Name + ": " + header.Value);
  return lines;
}

// Header names keep their case, duplicates differing only in case are both sent, and empty values
// are sent too. Host and User-Agent come first, then the caller's headers in the order they were
// added.
TEST_F(HttpClientTest, SendsExactlyTheGivenHeadersInTheirOrder) {
  Server.SetReply("GET", "/v1/models", {});
  HttpRequest request("GET", Url("v1/models?limit=2"));
  request.AddHeader("Zeta", "1");
  request.AddHeader("Authorization", "Bearer ");
  request.AddHeader("alpha", "2");
  request.AddHeader("X-Empty", "");
  request.AddHeader("Alpha", "3");
  HttpClient().Execute(request);

  const RecordedRequest sent = OnlyRequest();
  EXPECT_EQ(sent.Method, "GET");
  EXPECT_EQ(sent.Target, "/v1/models?limit=2");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(Server.Port());
  // Nothing of curl's own defaults (Accept, Expect, encodings) and no body.
  EXPECT_THAT(Lines(sent.Headers),
              ElementsAre(host, "User-Agent: Quillvane/1.7.58", "Zeta: 1",
                          "Authorization: Bearer ", "alpha: 2", "X-Empty: ", "Alpha: 3"));
  EXPECT_THAT(sent.Body, IsEmpty());
}

// SetHeader matches names regardless of case: "Accept" replaces "accept" in its first slot, takes
// the new spelling, and stays ahead of X-Other.
TEST_F(HttpClientTest, SetHeaderSendsTheReplacedHeaderAtItsFirstPosition) {
  Server.SetReply("GET", "/h", {});
  HttpRequest request("GET", Url("h"));
  request.SetHeader("accept", "text/plain");
  request.SetHeader("X-Other", "1");
  request.SetHeader("Accept", "application/json");
  HttpClient().Execute(request);

  EXPECT_THAT(Lines(OnlyRequest().Headers),
              ElementsAre(::testing::StartsWith("Host: "), ::testing::StartsWith("User-Agent: "),
                          "Accept: application/json", "X-Other: 1"));
}

TEST_F(HttpClientTest, PostSendsTheBodyBytesWithTheirLength) {
  Server.SetReply("POST", "/v1/responses", {});
  // The large body would make curl ask for "Expect: 100-continue" by default.
  for (const std::string& body : {std::string("{\"text\":\"caf\xC3\xA9 \xE6\x97\xA5\"}"),
                                  std::string(2 << 20, 'x')}) {
    HttpRequest request("POST", Url("v1/responses"));
    request.AddHeader("Content-Type", "application/json");
    request.AddHeader("Accept", "application/json");
    request.SetBody(body);
    HttpClient().Execute(request);

    const RecordedRequest sent = Server.Requests().back();
    EXPECT_EQ(sent.Body, body);
    EXPECT_THAT(Lines(sent.Headers),
                ElementsAre(::testing::StartsWith("Host: "), ::testing::StartsWith("User-Agent: "),
                            "Content-Type: application/json", "Accept: application/json",
                            "Content-Length: " + std::to_string(body.size())));
  }
}

TEST_F(HttpClientTest, RequestsWithoutABodySendNone) {
  struct Case {
    const char* method;
    const char* contentLength;  // "" when the header must be absent
  };
  // A POST without a body still sends "Content-Length: 0", while GET and DELETE send no length at
  // all.
  const Case cases[] = {{"GET", ""}, {"DELETE", ""}, {"POST", "0"}};
  for (const Case& c : cases) {
    Server.SetReply(c.method, "/x", {200, {}, "done"});
    const HttpResponse response = HttpClient().Execute(HttpRequest(c.method, Url("x")));
    EXPECT_EQ(response.Body(), "done") << c.method;

    const RecordedRequest sent = Server.Requests().back();
    EXPECT_EQ(sent.Method, c.method);
    EXPECT_THAT(sent.Body, IsEmpty()) << c.method;
    EXPECT_EQ(sent.Header("Content-Length"), c.contentLength) << c.method;
    EXPECT_FALSE(sent.HasHeader("Content-Type")) << c.method;
    EXPECT_FALSE(sent.HasHeader("Transfer-Encoding")) << c.method;
  }
}

// A 404 does not throw; header lookup ignores case.
TEST_F(HttpClientTest, ErrorStatusComesBackAsAnOrdinaryReply) {
  Server.SetReply("GET", "/missing",
                  {404, {{"Content-Type", "application/json"}}, "{\"error\":\"nope\"}"});
  const HttpResponse response = Get("missing");
  EXPECT_EQ(response.StatusCode(), 404);
  EXPECT_EQ(response.BodyAsText(), "{\"error\":\"nope\"}");
  EXPECT_EQ(response.Header("content-type"), "application/json");
}

// The redirect's own body never reaches the sink, and its headers, including Location, are
// dropped; an absent header reads as "".
TEST_F(HttpClientTest, FollowsARedirectAndKeepsOnlyTheLastRepliesHeaders) {
  FakeReply redirect = FakeReply::Redirect("/second");
  redirect.Headers.push_back({"X-Step", "first"});
  redirect.Body = "moved";
  Server.SetReply("GET", "/first", redirect);
  Server.SetReply("GET", "/second", {200, {{"X-Step", "second"}}, "arrived"});

  std::string streamed;
  const HttpResponse response = HttpClient().Execute(
      HttpRequest("GET", Url("first")), [&](std::string_view chunk) { streamed += chunk; });

  EXPECT_EQ(response.StatusCode(), 200);
  EXPECT_EQ(streamed, "arrived");
  EXPECT_EQ(response.Header("X-Step"), "second");
  EXPECT_EQ(response.Header("Location"), "");
  const std::vector<RecordedRequest> requests = Server.Requests();
  ASSERT_THAT(requests, SizeIs(2));
  EXPECT_EQ(requests[1].Target, "/second");
}

TEST_F(HttpClientTest, MoreThanFiveRedirectsIsATransportFailure) {
  Server.SetReply("GET", "/loop", FakeReply::Redirect("/loop"));
  EXPECT_THROW(Get("loop"), EHttpTransportError);
  // The first request plus five redirects makes six requests, and the sixth redirect raises the
  // error.
  EXPECT_THAT(Server.Requests(), SizeIs(6));
}

TEST_F(HttpClientTest, DecodesTheDeclaredCharsetOfTheReply) {
  Server.SetReply("GET", "/latin1",
                  {200, {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "caf\xE9"});
  Server.SetReply("GET", "/unknown",
                  {200, {{"Content-Type", "text/plain; charset=x-unknown-42"}}, "caf\xE9"});

  const HttpResponse latin1 = Get("latin1");
  // Body keeps the bytes as they arrived; only BodyAsText converts them from the declared charset.
  EXPECT_EQ(latin1.Body(), "caf\xE9");
  EXPECT_EQ(latin1.BodyAsText(), "caf\xC3\xA9");
  EXPECT_THROW(Get("unknown").BodyAsText(), EEncodingError);
}

// A body of exactly MaxBodyBytes is accepted.
TEST_F(HttpClientTest, AReplyBodyBeyondTheLimitEndsTheRequest) {
  const std::string full(HttpClient::MaxBodyBytes, 'x');
  Server.SetReply("GET", "/big", {200, {}, full});
  EXPECT_EQ(Get("big").Body().size(), HttpClient::MaxBodyBytes);

  // One byte more, whether the reply announces its length or comes in chunks.
  FakeReply chunked{200, {}, ""};
  // Sent in pieces, the reply has no Content-Length, so the limit must also hold while reading.
  chunked.BodyPieces = {full, "x"};
  for (const FakeReply& reply : {FakeReply{200, {}, full + "x"}, chunked}) {
    SCOPED_TRACE(reply.BodyPieces.empty() ? "Content-Length" : "chunked");
    Server.SetReply("GET", "/big", reply);
    try {
      Get("big");
      ADD_FAILURE() << "no error";
    } catch (const EHttpTransportError& error) {
      // The message is fixed text and reads the same for both reply forms.
      EXPECT_EQ(error.Message(), "The reply is larger than 64 MiB; it was not read");
    }
  }
}

// Covers an empty body both without a Content-Type (204) and with one.
TEST_F(HttpClientTest, EmptyBodiesGiveEmptyText) {
  Server.SetReply("GET", "/none", {204, {}, ""});
  Server.SetReply("GET", "/empty", {200, {{"Content-Type", "text/plain"}}, ""});
  for (const char* path : {"none", "empty"}) {
    const HttpResponse response = Get(path);
    EXPECT_EQ(response.Body(), "") << path;
    EXPECT_EQ(response.BodyAsText(), "") << path;
  }
}

TEST_F(HttpClientTest, AServerSlowerThanTheResponseTimeoutIsATransportFailure) {
  FakeReply slow{200, {}, "late"};
  slow.Delay = std::chrono::seconds(30);  // cut short when the server stops
  Server.SetReply("GET", "/slow", slow);
  HttpClient client;
  // A 200 ms limit against a 30 s delay.
  client.SetResponseTimeout(200);
  EXPECT_THROW(client.Execute(HttpRequest("GET", Url("slow"))), EHttpTransportError);
}

TEST(HttpClientTransportTest, ARefusedConnectionIsATransportFailureWithCurlsMessage) {
  const std::string url = "http://127.0.0.1:" + std::to_string(RefusedLocalPort()) + "/";
  try {
    HttpClient().Execute(HttpRequest("GET", url));
    FAIL() << "no error raised";
  } catch (const EHttpTransportError& error) {
    EXPECT_EQ(error.ClassName(), "EHttpTransportError");
    // Only the curl message's substring "onnect" is checked, which matches both "Connect" and
    // "connect".
    EXPECT_THAT(error.Message(), ::testing::HasSubstr("onnect"));
  }
}

TEST_F(HttpClientTest, ChunkedReplyReachesTheSinkInSeveralChunks) {
  FakeReply pieces{200, {{"Content-Type", "text/event-stream"}}, ""};
  pieces.BodyPieces = {"data: one\n\n", "data: two\n\n", "data: three\n\n"};
  Server.SetReply("POST", "/stream", pieces);

  std::vector<std::string> chunks;
  HttpRequest request("POST", Url("stream"));
  request.SetBody("{}");
  const HttpResponse response = HttpClient().Execute(
      request, [&](std::string_view chunk) { chunks.emplace_back(chunk); });

  // More than one chunk shows the body is streamed rather than handed over at once. With a sink,
  // Body() stays empty.
  EXPECT_GT(chunks.size(), 1u);
  std::string joined;
  for (const std::string& chunk : chunks) joined += chunk;
  EXPECT_EQ(joined, "data: one\n\ndata: two\n\ndata: three\n\n");
  EXPECT_EQ(response.Body(), "");
  EXPECT_EQ(response.Header("Content-Type"), "text/event-stream");
}

TEST_F(HttpClientTest, AnErrorOfTheSinkEndsTheTransferAndReachesTheCaller) {
  FakeReply pieces;
  pieces.BodyPieces = {"a", "b", "c"};
  Server.SetReply("GET", "/stream", pieces);
  int calls = 0;
  const auto sink = [&](std::string_view) {
    ++calls;
    throw std::range_error("sink full");
  };
  EXPECT_THROW(HttpClient().Execute(HttpRequest("GET", Url("stream")), sink), std::range_error);
  // A single call shows the transfer stopped at the first chunk, and the sink's own exception type
  // reaches the caller.
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, LineBreaksInAHeaderAreRefusedBeforeAnythingIsSent) {
  for (const HttpHeader& header : std::vector<HttpHeader>{
           {"X-Key", "a\r\nX-Injected: 1"}, {"X-Key\nX", "a"}, {"X-Key", std::string("a\0b", 3)}}) {
    HttpRequest request("GET", Url("h"));
    request.AddHeader(header.Name, header.Value);
    EXPECT_THROW(HttpClient().Execute(request), EArgumentException) << header.Name;
  }
  EXPECT_THAT(Server.Requests(), IsEmpty());
}

TEST_F(HttpClientTest, QueuedRepliesAnswerInTurnAndTheLastOneStays) {
  Server.AddReply("GET", "/batch", {200, {}, "1"});
  Server.AddReply("GET", "/batch", {500, {}, "2"});
  EXPECT_EQ(Get("batch").Body(), "1");
  EXPECT_EQ(Get("batch").StatusCode(), 500);
  // The query string does not affect matching, and the last queued reply keeps answering. An
  // unscripted path gets a 404.
  EXPECT_EQ(Get("batch?again").Body(), "2");
  EXPECT_EQ(Get("unscripted").StatusCode(), 404);
}

}  // namespace
