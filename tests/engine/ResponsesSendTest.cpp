/*
 * Tests SendResponsesNonStream against the fake server: the POST it sends, the answer it returns,
 * how it reports failures, and the debug dump it writes when a reply has no text. Dumps is
 * declared first, so its snapshot of existing dumps is taken before the server starts. The new
 * dumps are removed when the fixture is destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ResponsesApi.h"
#include "platform/Exception.h"
#include "tests/engine/FakeResponsesApi.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TextShape.h"

namespace {

class ResponsesSendTest : public ::testing::Test {
 protected:
  // The message of the error that SendResponsesNonStream raises, or "no error: <answer>".
  std::string FailureOf(const std::string& body = "{}") {
    try {
      return "no error: " + SendResponsesNonStream("k", body);
    } catch (const Exception& error) {
      return error.Message();
    }
  }

  NewDebugDumps Dumps;
  FakeResponsesApi Api;
};

TEST_F(ResponsesSendTest, PostsTheBodyWithTheFourHeadersInOrder) {
  Api.Answer(Reply(200, R"({"output_text":" Fine. "})"));
  const std::string body = R"({  "model": "gpt-5",  "input": [],  "max_output_tokens": 2000,  "stream": false})";
  EXPECT_EQ(SendResponsesNonStream("sk-test", body), "Fine.");
  // An empty key still sends an Authorization header holding only "Bearer ".
  EXPECT_EQ(SendResponsesNonStream("", body), "Fine.");

  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/v1/responses");
    EXPECT_EQ(request.Body, body);
    std::vector<std::string> ours;
    // Other headers the client adds are ignored; the four are compared in the order they were
    // sent.
    for (const auto& header : request.Headers) {
      for (const char* name : {"Authorization", "Content-Type", "Accept", "OpenAI-Beta"}) {
        if (header.Name == name) ours.push_back(header.Name + ": " + header.Value);
      }
    }
    // The first request carried "sk-test" and the second the empty key.
    const std::string key = &request == &requests[0] ? "sk-test" : "";
    EXPECT_EQ(ours, (std::vector<std::string>{"Authorization: Bearer " + key,
                                              "Content-Type: application/json",
                                              "Accept: application/json",
                                              "OpenAI-Beta: responses-2024-12-01"}));
  }
}

TEST_F(ResponsesSendTest, KeyFromAFileEndingInALineBreakGoesOutTrimmed) {
  Api.Answer(Reply(200, R"({"output_text":"Fine."})"));
  // The blanks and the line break around the key are removed before it goes into the header.
  EXPECT_EQ(SendResponsesNonStream(" sk-test\r\n", "{}"), "Fine.");
  const auto requests = Api.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-test");
}

// The declared charset, known or not, is ignored, and the body is decoded as UTF-8. In the last
// case the invalid byte 0xFF becomes the replacement character U+FFFD.
TEST_F(ResponsesSendTest, ReplyIsReadAsUtf8WhateverCharsetItDeclares) {
  const struct {
    const char* ContentType;
    std::string Body;
    std::string Answer;
  } cases[] = {
      {"application/json; charset=iso-8859-1", R"({"output_text":"café 日本"})", "café 日本"},
      {"application/json; charset=x-unknown", R"({"output_text":"ok"})", "ok"},
      {"application/json", "{\"output_text\":\"a\xFF\"}", "a\uFFFD"},
  };
  for (const auto& c : cases) {
    Api.Answer(FakeReply(200, {{"Content-Type", c.ContentType}}, c.Body));
    EXPECT_EQ(FailureOf(), "no error: " + c.Answer) << c.ContentType;
  }
}

TEST_F(ResponsesSendTest, FailuresNameTheStatusAndTheReply) {
  const std::string plain300(300, 'x');
  const std::string japanese = std::string(239, 'a') + "日本";
  // Any status other than 200 fails, 201 included. A non-empty error.message is quoted untrimmed
  // after "error: "; otherwise the reply follows, cut to 240 characters. So the 239 letters plus
  // two CJK characters keep only the first of these, rather than splitting its bytes. A 200 reply
  // that is not a single JSON object raises "Invalid JSON from /responses".
  const struct {
    int Status;
    std::string Body;
    std::string Message;
  } cases[] = {
      {401, R"({"error":{"message":" Bad key "}})", "HTTP 401 /responses error:  Bad key "},
      {500, plain300, "HTTP 500 /responses: " + plain300.substr(0, 240)},
      {502, japanese, "HTTP 502 /responses: " + std::string(239, 'a') + "日"},
      {201, R"({"output_text":"hi"})", R"(HTTP 201 /responses: {"output_text":"hi"})"},
      {400, R"({"error":{"message":""}})", R"(HTTP 400 /responses: {"error":{"message":""}})"},
      {404, R"({"error":"gone"})", R"(HTTP 404 /responses: {"error":"gone"})"},
      {200, "[]", "Invalid JSON from /responses"},
      {200, "not json", "Invalid JSON from /responses"},
      {200, R"({"a":1} {"b":2})", "Invalid JSON from /responses"},
  };
  for (const auto& c : cases) {
    Api.Answer(Reply(c.Status, c.Body));
    EXPECT_EQ(FailureOf(), c.Message) << c.Status << " " << c.Body;
  }
  // No failure writes a dump.
  EXPECT_TRUE(Dumps.Paths().empty());
}

TEST_F(ResponsesSendTest, TransportFailurePassesThrough) {
  // Pointing the base URL at a local port that refuses connections makes the transport fail.
  const ScopedEnv refused("OPENAI_BASE_URL", "http://127.0.0.1:" + std::to_string(RefusedLocalPort()) + "/v1/");
  try {
    SendResponsesNonStream("k", "{}");
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    // The transport error reaches the caller with its own class, not wrapped in another one.
    EXPECT_EQ(error.ClassName(), "EHttpTransportError");
  }
}

TEST_F(ResponsesSendTest, ReplyWithoutTextIsDumpedBesideTheExecutable) {
  const std::string body = R"({"id":"r1","output":[]})";
  Api.Answer(Reply(200, body));
  // An empty output array gives no text, so the call returns "" and writes a dump.
  EXPECT_EQ(SendResponsesNonStream("k", "{}"), "");

  const auto dumps = Dumps.Paths();
  ASSERT_EQ(dumps.size(), 1u);
  const std::string name = dumps[0].filename().string();
  EXPECT_EQ(dumps[0].parent_path(), ExecutableDir());
  // responses_debug_yyyymmdd_hhnnss_zzz.json
  EXPECT_TRUE(HasShape(name, "responses_debug_########_######_###.json")) << name;
  // The dump holds the reply body followed by CRLF.
  EXPECT_EQ(ReadBytes(dumps[0]), body + "\r\n");

  // A reply with text leaves no dump.
  Api.Answer(Reply(200, R"({"output_text":"x"})"));
  SendResponsesNonStream("k", "{}");
  // There is still one dump, because the reply with text wrote none.
  EXPECT_EQ(Dumps.Paths().size(), 1u);
}

}  // namespace
