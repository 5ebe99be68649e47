/*
 * Runs CreateChatCompletion end to end against FakeApiServer over HTTP. The fixture points a new
 * client at the server's /v1/ root. Each test installs a canned reply for POST
 * /v1/chat/completions, calls the operation, and checks the recorded request and the result. The
 * checks cover the exact body and header order, a missing token or body, and empty, non-object and
 * full replies. They also cover a non-2xx status raising with the reply kept, an empty base URL
 * and an unconvertible integer. Tests without the fixture check which converter, configuration and
 * factory services and clients share.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "openai/OpenAIClient.h"
#include "rest/OpenApiHttp.h"
#include "tests/support/ApiMessages.h"
#include "tests/support/FakeApiServer.h"

namespace {

// A client of the fake server's /v1/ root, through the default (HTTP) request factory.
class OpenAIServiceTest : public ::testing::Test {
 protected:
  OpenAIServiceTest() { Client->GetConfig()->SetBaseUrl(Server.BaseUrl() + "v1/"); }

  // The request as the chat turn fills it.
  static std::unique_ptr<TCreateChatCompletionRequest> ChatTurnRequest() {
    auto request = std::make_unique<TCreateChatCompletionRequest>();
    request->SetModel("gpt-4.1");
    request->SetMaxTokens(2048);
    for (const char* role : {"system", "user"}) {
      auto message = std::make_unique<TChatCompletionRequestMessage>();
      message->SetRole(role);
      // The user message carries non-ASCII text and quotes, so the body check covers UTF-8 and
      // escaping on the wire.
      message->SetContent(std::string(role) == "user" ? "Grüße \"x\"" : "Be brief.");
      request->Messages()->push_back(std::move(message));
    }
    return request;
  }

  void Reply(FakeReply reply) { Server.SetReply("POST", "/v1/chat/completions", std::move(reply)); }

  FakeApiServer Server;
  const std::shared_ptr<TOpenAIClient> Client = std::make_shared<TOpenAIClient>();
};

TEST_F(OpenAIServiceTest, SendsTheChatTurnsRequestByteForByte) {
  Reply(FakeReply(200, {{"Content-Type", "application/json"}}, "{}"));
  Client->GetConfig()->SetAccessToken("sk-test");
  const auto request = ChatTurnRequest();
  const std::string before = TJsonConverter().TCreateChatCompletionRequestToJson(request.get());

  ASSERT_NE(Client->OpenAI()->CreateChatCompletion(request.get()), nullptr);

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& sent = requests.front();
  EXPECT_EQ(sent.Method, "POST");
  EXPECT_EQ(sent.Target, "/v1/chat/completions");
  EXPECT_EQ(sent.Body,
            R"({"model":"gpt-4.1","messages":[{"role":"system","content":"Be brief."},)"
            R"({"role":"user","content":"Grüße \"x\""}],"max_completion_tokens":2048})");
  // The headers are compared in the order they went out: Authorization first, then Content-Type,
  // then Accept.
  EXPECT_EQ(OurHeaders(sent), (std::vector<std::string>{"Authorization", "Content-Type", "Accept"}));
  EXPECT_EQ(sent.Header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  EXPECT_EQ(sent.Header("Accept"), "application/json");
  // The body was only read.
  EXPECT_EQ(TJsonConverter().TCreateChatCompletionRequestToJson(request.get()), before);
}

TEST_F(OpenAIServiceTest, WithoutATokenNoAuthorizationIsSentAndNoBodyIsSentAsNull) {
  Reply(FakeReply(200, {}, "{}"));
  // With no token and a null request, Authorization is left out and Content-Type is still sent.
  // The body is the text null, the same text the converter writes for nullptr.
  Client->OpenAI()->CreateChatCompletion(nullptr);
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(OurHeaders(requests.front()), (std::vector<std::string>{"Content-Type", "Accept"}));
  EXPECT_EQ(requests.front().Body, "null");
}

TEST_F(OpenAIServiceTest, AnEmptyObjectReadsAsANewResponse) {
  Reply(FakeReply(200, {{"Content-Type", "application/json"}}, "{}"));
  // An empty object gives a response with constructed values: empty texts, 0, the pre-created
  // empty choices list and no usage.
  const auto response = Client->OpenAI()->CreateChatCompletion(ChatTurnRequest().get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->Id(), "");
  EXPECT_EQ(response->Object(), "");
  EXPECT_EQ(response->Model(), "");
  EXPECT_EQ(response->Created(), 0);
  ASSERT_NE(response->Choices(), nullptr);
  EXPECT_TRUE(response->Choices()->empty());
  EXPECT_EQ(response->Usage(), nullptr);
}

TEST_F(OpenAIServiceTest, A2xxReplyThatIsNoObjectGivesNoResponseAndNoError) {
  for (const char* body : {"", "[]", "\"ok\"", "<html>busy</html>"}) {
    // The reply is replaced before each call, so each body is judged on its own; none of them
    // raises, HTML included.
    Reply(FakeReply(200, {{"Content-Type", "application/json"}}, body));
    EXPECT_EQ(Client->OpenAI()->CreateChatCompletion(ChatTurnRequest().get()), nullptr) << body;
  }
}

TEST_F(OpenAIServiceTest, AFullReplyIsReadIntoTheResponse) {
  Reply(FakeReply(200, {{"Content-Type", "application/json; charset=utf-8"}},
                  R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant",)"
                  R"("content":"Punkte: 4 – gut"},"finish_reason":"stop"}],)"
                  R"("usage":{"prompt_tokens":5,"completion_tokens":7,"total_tokens":12}})"));
  const auto response = Client->OpenAI()->CreateChatCompletion(ChatTurnRequest().get());
  ASSERT_NE(response, nullptr);
  ASSERT_EQ(response->Choices()->size(), 1u);
  const auto* message = response->Choices()->front()->Message();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->Content(), "Punkte: 4 – gut");
  ASSERT_NE(response->Usage(), nullptr);
  EXPECT_EQ(response->Usage()->TotalTokens(), 12);
}

TEST_F(OpenAIServiceTest, AStatusOutside2xxRaisesWithTheReplyKept) {
  const std::string body = R"({"error":{"message":"The model does not exist"}})";
  Server.SetReply("POST", "/v1/chat/completions",
                  FakeReply(404, {{"Content-Type", "application/json"}}, body));
  const auto request = ChatTurnRequest();
  try {
    Client->OpenAI()->CreateChatCompletion(request.get());
    FAIL() << "no exception";
  } catch (const EOpenApiClientException& e) {
    // The message joins "Request failed", the status and the body with CRLF. The exception also
    // keeps the response, whose status and body are checked next.
    EXPECT_EQ(e.Message(), "Request failed\r\nstatus: 404\r\nResponse: " + body);
    ASSERT_NE(e.Response(), nullptr);
    EXPECT_EQ(e.Response()->StatusCode(), 404);
    EXPECT_EQ(e.Response()->ContentAsString(), body);
  }
  // The request still holds both messages after the failed call.
  EXPECT_EQ(request->Messages()->size(), 2u);
}

TEST_F(OpenAIServiceTest, AnEmptyBaseUrlRaisesBeforeAnythingIsSent) {
  Client->GetConfig()->SetBaseUrl("");
  // The server records no request, so the empty base URL is rejected before anything is sent.
  EXPECT_THROW(Client->OpenAI()->CreateChatCompletion(ChatTurnRequest().get()), EArgumentException);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(OpenAIServiceTest, AnUnconvertibleIntegerInTheReplyRaises) {
  Reply(FakeReply(200, {}, R"({"id":"x","choices":[{"index":1e5}]})"));
  // The reply's 1e5 index raises EConvertError through the service, just as it does when the
  // converter reads it directly.
  EXPECT_THROW(Client->OpenAI()->CreateChatCompletion(ChatTurnRequest().get()), EConvertError);
}

// ---- Services, converters and the client's configuration ----

TEST(OpenAIService, OneServiceKeepsOneConverterAndEachServiceHasItsOwn) {
  const auto config = std::make_shared<TOpenAIConfig>();
  TOpenAIService first(config);
  TOpenAIService second(config);
  ASSERT_NE(first.Converter(), nullptr);
  EXPECT_EQ(first.Converter(), first.Converter());
  // Two services on one configuration each have their own converter, while one service returns the
  // same converter on every call.
  EXPECT_NE(first.Converter(), second.Converter());
  EXPECT_EQ(first.Config(), second.Config());
  // The base's view of the converter is the same TJsonConverter.
  EXPECT_EQ(static_cast<TCustomRestService&>(first).Converter(), first.Converter());
}

TEST(OpenAIService, EveryCallOfOpenAIGivesANewServiceOnTheClientsOwnConfiguration) {
  const auto client = std::make_shared<TOpenAIClient>();
  const std::shared_ptr<IOpenAIService> first = client->OpenAI();
  const std::shared_ptr<IOpenAIService> second = client->OpenAI();
  // OpenAI() builds a new service each time, and both services share the client's one
  // configuration object.
  EXPECT_NE(first, second);
  for (const auto& service : {first, second}) {
    const auto* rest = dynamic_cast<TOpenAIService*>(service.get());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->Config(), client->GetConfig());
  }
}

TEST(OpenAIService, TheClientIsOneRestClient) {
  // Checked at compile time; the runtime part shows both interfaces reach the same configuration.
  static_assert(std::is_convertible_v<std::shared_ptr<TOpenAIClient>, std::shared_ptr<IRestClient>>);
  const auto client = std::make_shared<TOpenAIClient>();
  const std::shared_ptr<IRestClient> rest = client;
  const std::shared_ptr<IOpenAIClient> openai = client;
  EXPECT_EQ(rest->GetConfig(), openai->GetConfig());
}

TEST(OpenAIService, ANewClientMakesHttpRequestsWithoutAnyInstallStep) {
  const auto client = std::make_shared<TOpenAIClient>();
  // A new client's factory is the HTTP one, so the fixture's tests reach the fake server without
  // installing anything.
  EXPECT_NE(std::dynamic_pointer_cast<THttpRestRequestFactory>(client->GetConfig()->GetRequestFactory()),
            nullptr);
}

}  // namespace
