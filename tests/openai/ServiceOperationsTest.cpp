// The service's operations besides the chat completion, each sent once to the fake API
// server: method, path, query, headers in wire order, body, and the reply read back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "openai/OpenAIClient.h"
#include "tests/openai/DeclaredClasses.h"
#include "tests/support/ApiMessages.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/NamedCase.h"

namespace {

// The result written back as JSON text; "none" for no object.
template <class C>
std::string Written(const std::unique_ptr<C>& result) {
  // Write turns the result into JSON text. "none" equals no reply used here, so an operation that
  // gives no object fails the comparison.
  return result ? Write(*result) : "none";
}

// Runs an operation with a body and checks that the body was only read.
template <class Body, class Operation>
std::string SentWith(const Body& body, Operation operation) {
  // The body's text is taken before the call and compared after it, so any change the operation
  // made to its body is reported. The result is still returned for the case's own check.
  const std::string before = Write(body);
  const std::string result = Written(operation(&body));
  EXPECT_EQ(Write(body), before) << "the operation changed its body";
  return result;
}

// A client of the fake server's /v1/ root with a token, through the HTTP request factory.
class ServiceOperations {
 protected:
  // Each test object gets its own client. Service() asks it for a new service on every call, and
  // all those services share this base URL and token.
  ServiceOperations() {
    FClient->GetConfig()->SetBaseUrl(Server.BaseUrl() + "v1/");
    FClient->GetConfig()->SetAccessToken("sk-test");
  }

  std::shared_ptr<IOpenAIService> Service() { return FClient->OpenAI(); }
  IOpenAIClient& Client() { return *FClient; }

  // The one request the server received.
  RecordedRequest Sent() {
    // EXPECT_EQ records a wrong count without stopping. The empty RecordedRequest returned when
    // nothing arrived makes the later checks fail instead of reading front() of an empty vector.
    const auto requests = Server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  FakeApiServer Server;

 private:
  const std::shared_ptr<TOpenAIClient> FClient = std::make_shared<TOpenAIClient>();
};

// ---- Every operation once ----

struct OperationCase : TNamedCase {
  // Also the key, together with path, under which the case's reply is registered.
  const char* method;
  const char* path;                                  // as sent, without the query
  const char* query;                                 // "" or "?..." as sent
  std::function<std::string(IOpenAIService&)> call;  // the result as text
  const char* body;                                  // nullptr: no body and no Content-Type
  const char* reply;
  const char* result;  // nullptr: the reply itself, written back
};

// ServiceOperations supplies the server and the configured client, and TestWithParam supplies the
// case.
class EveryOperation : public ServiceOperations, public ::testing::TestWithParam<OperationCase> {};

TEST_P(EveryOperation, SendsItsRequestAndReadsTheReply) {
  const OperationCase& c = GetParam();
  // The reply is registered under the path alone. For the event listings the sent target also
  // carries the query, and the request still reached this reply.
  Server.SetReply(c.method, c.path,
                  FakeReply(200, {{"Content-Type", "application/json"}}, c.reply));

  // With no separate result, the expected text is the reply itself, so the result class must write
  // back every member in the reply's order and number form. DownloadFile sets a result because its
  // reply is a JSON string whose decoded text is what the operation returns.
  EXPECT_EQ(c.call(*Service()), c.result ? c.result : c.reply);

  const RecordedRequest sent = Sent();
  EXPECT_EQ(sent.Method, c.method);
  // The target joins path and query, so this one check covers the percent-encoding of identifiers
  // and the stream parameter.
  EXPECT_EQ(sent.Target, std::string(c.path) + c.query);
  EXPECT_EQ(sent.Header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(sent.Header("Accept"), "application/json");
  // With a body, Content-Type goes between Authorization and Accept. Without one, neither
  // Content-Type nor any body text is sent, which also holds for CancelFineTune's POST.
  if (c.body) {
    EXPECT_EQ(OurHeaders(sent),
              (std::vector<std::string>{"Authorization", "Content-Type", "Accept"}));
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.Body, c.body);
  } else {
    EXPECT_EQ(OurHeaders(sent), (std::vector<std::string>{"Authorization", "Accept"}));
    EXPECT_EQ(sent.Body, "");
  }
}

// A fine-tune reply without its closing brace, and one event.
#define QV_FINE_TUNE                                                                        \
  R"({"id":"ft-1","object":"fine-tune","created_at":6,"updated_at":7,"model":"davinci",)"   \
  R"("fine_tuned_model":"","organization_id":"org-1","status":"pending","hyperparams":{},)" \
  R"("training_files":[{"id":"file-1","object":"file","bytes":140,"created_at":5,)"         \
  R"("filename":"train.jsonl","purpose":"fine-tune"}],"validation_files":[],"result_files":[])"
// One event object, used in CreateFineTune's events list and in the non-streamed event listing.
// QV_FINE_TUNE lacks its closing brace so a case can append events or just the brace.
#define QV_EVENT R"({"object":"fine-tune-event","created_at":6,"level":"info","message":"Created"})"

// Identifiers in the path are percent-encoded: a colon as %3A, a slash as %2F and a space as %20.
// Each reply is also written back unchanged, which checks the member order of its result class.
INSTANTIATE_TEST_SUITE_P(
    Operations, EveryOperation,
    ::testing::Values(
        OperationCase{"ListEngines", "GET", "/v1/engines", "",
                      [](IOpenAIService& s) { return Written(s.ListEngines()); }, nullptr,
                      R"({"object":"list","data":[{"id":"davinci","object":"engine",)"
                      R"("created":1700000000,"ready":true}]})",
                      nullptr},
        OperationCase{
            "RetrieveEngine", "GET", "/v1/engines/text-davinci%3A001", "",
            [](IOpenAIService& s) { return Written(s.RetrieveEngine("text-davinci:001")); },
            nullptr, R"({"id":"text-davinci:001","object":"engine","created":1,"ready":false})",
            nullptr},
        OperationCase{
            "CreateCompletion", "POST", "/v1/completions", "",
            [](IOpenAIService& s) {
              TCreateCompletionRequest body;
              body.SetModel("gpt-3.5-turbo-instruct");
              body.SetPrompt("Say hi");
              body.SetMaxTokens(16);
              // Temperature 0 still goes out, as 0.0, because setting it set the companion.
              // MaxTokens goes out as max_completion_tokens.
              body.SetTemperature(0);
              return SentWith(body, [&](auto* b) { return s.CreateCompletion(b); });
            },
            R"({"model":"gpt-3.5-turbo-instruct","prompt":"Say hi",)"
            R"("max_completion_tokens":16,"temperature":0.0})",
            R"({"id":"cmpl-1","object":"text_completion","created":2,)"
            R"("model":"gpt-3.5-turbo-instruct","choices":[{"text":"Hi","index":0,)"
            R"("finish_reason":"stop"}],"usage":{"prompt_tokens":2,"completion_tokens":1,)"
            R"("total_tokens":3}})",
            nullptr},
        OperationCase{"CreateEdit", "POST", "/v1/edits", "",
                      [](IOpenAIService& s) {
                        TCreateEditRequest body;
                        body.SetModel("text-davinci-edit-001");
                        body.SetInput("helo");
                        body.SetInstruction("Fix the spelling.");
                        return SentWith(body, [&](auto* b) { return s.CreateEdit(b); });
                      },
                      R"({"model":"text-davinci-edit-001","input":"helo",)"
                      R"("instruction":"Fix the spelling."})",
                      R"({"object":"edit","created":3,"choices":[{"text":"hello","index":0}],)"
                      R"("usage":{"prompt_tokens":4,"completion_tokens":2,"total_tokens":6}})",
                      nullptr},
        OperationCase{"CreateImage", "POST", "/v1/images/generations", "",
                      [](IOpenAIService& s) {
                        TCreateImageRequest body;
                        body.SetPrompt("a cat");
                        body.SetN(1);
                        body.SetSize("256x256");
                        return SentWith(body, [&](auto* b) { return s.CreateImage(b); });
                      },
                      R"({"prompt":"a cat","n":1,"size":"256x256"})",
                      R"({"created":4,"data":[{"url":"https://example.test/1.png"}]})", nullptr},
        OperationCase{"CreateEmbedding", "POST", "/v1/embeddings", "",
                      [](IOpenAIService& s) {
                        TCreateEmbeddingRequest body;
                        body.SetModel("text-embedding-3-small");
                        body.SetInput("Grüße");
                        return SentWith(body, [&](auto* b) { return s.CreateEmbedding(b); });
                      },
                      R"({"model":"text-embedding-3-small","input":"Grüße"})",
                      R"({"object":"list","model":"text-embedding-3-small","data":[{"index":0,)"
                      R"("object":"embedding","embedding":[0.25,-1.5]}],)"
                      R"("usage":{"prompt_tokens":2,"total_tokens":2}})",
                      nullptr},
        OperationCase{
            "CreateSearch", "POST", "/v1/engines/ada%2F1/search", "",
            [](IOpenAIService& s) {
              TCreateSearchRequest body;
              body.SetQuery("cat");
              // The documents list is handed over as a unique_ptr and written as a JSON array in
              // the order given.
              body.SetDocuments(std::make_unique<stringList>(stringList{"a cat", "a dog"}));
              // The slash in the engine identifier is sent as %2F, so the request targets one
              // engine segment rather than a deeper path.
              return SentWith(body, [&](auto* b) { return s.CreateSearch("ada/1", b); });
            },
            R"({"query":"cat","documents":["a cat","a dog"]})",
            R"({"object":"list","model":"ada","data":[{"object":"search_result",)"
            R"("document":0,"score":12.5}]})",
            nullptr},
        OperationCase{"ListFiles", "GET", "/v1/files", "",
                      [](IOpenAIService& s) { return Written(s.ListFiles()); }, nullptr,
                      R"({"object":"list","data":[{"id":"file-1","object":"file","bytes":140,)"
                      R"("created_at":5,"filename":"train.jsonl","purpose":"fine-tune",)"
                      R"("status":"processed"}]})",
                      nullptr},
        OperationCase{"RetrieveFile", "GET", "/v1/files/file-1", "",
                      [](IOpenAIService& s) { return Written(s.RetrieveFile("file-1")); }, nullptr,
                      R"({"id":"file-1","object":"file","bytes":140,"created_at":5,)"
                      R"("filename":"train.jsonl","purpose":"fine-tune","status_details":{}})",
                      nullptr},
        OperationCase{"DeleteFile", "DELETE", "/v1/files/file%202", "",
                      [](IOpenAIService& s) { return Written(s.DeleteFile("file 2")); }, nullptr,
                      R"({"id":"file 2","object":"file","deleted":true})", nullptr},
        OperationCase{"DownloadFile", "GET", "/v1/files/file-1/content", "",
                      [](IOpenAIService& s) { return s.DownloadFile("file-1"); }, nullptr,
                      R"("{\"prompt\":\"Grüße\"}\n")", "{\"prompt\":\"Grüße\"}\n"},
        OperationCase{
            "CreateAnswer", "POST", "/v1/answers", "",
            [](IOpenAIService& s) {
              TCreateAnswerRequest body;
              body.SetModel("ada");
              body.SetQuestion("Which?");
              // Examples() already holds a list of lists on a new request, and pushing one inner
              // list gives [["q","a"]].
              body.Examples()->push_back(std::make_unique<stringList>(stringList{"q", "a"}));
              body.SetExamplesContext("ctx");
              return SentWith(body, [&](auto* b) { return s.CreateAnswer(b); });
            },
            R"({"model":"ada","question":"Which?","examples":[["q","a"]],)"
            R"("examples_context":"ctx"})",
            R"({"object":"answer","model":"ada","answers":["yes"],)"
            R"("selected_documents":[{"document":0,"text":"doc"}]})",
            nullptr},
        OperationCase{"CreateClassification", "POST", "/v1/classifications", "",
                      [](IOpenAIService& s) {
                        TCreateClassificationRequest body;
                        body.SetModel("ada");
                        body.SetQuery("good?");
                        body.SetLabels(std::make_unique<stringList>(stringList{"pos", "neg"}));
                        return SentWith(body, [&](auto* b) { return s.CreateClassification(b); });
                      },
                      R"({"model":"ada","query":"good?","labels":["pos","neg"]})",
                      R"({"object":"classification","model":"ada","label":"pos",)"
                      R"("selected_examples":[{"document":1,"text":"great","label":"pos"}]})",
                      nullptr},
        OperationCase{"ListFineTunes", "GET", "/v1/fine-tunes", "",
                      [](IOpenAIService& s) { return Written(s.ListFineTunes()); }, nullptr,
                      R"({"object":"list","data":[]})", nullptr},
        OperationCase{"CreateFineTune", "POST", "/v1/fine-tunes", "",
                      [](IOpenAIService& s) {
                        TCreateFineTuneRequest body;
                        body.SetTrainingFile("file-1");
                        body.SetModel("davinci");
                        // NEpochs goes out as n_epochs, after training_file and model.
                        body.SetNEpochs(4);
                        return SentWith(body, [&](auto* b) { return s.CreateFineTune(b); });
                      },
                      R"({"training_file":"file-1","model":"davinci","n_epochs":4})",
                      QV_FINE_TUNE R"(,"events":[)" QV_EVENT "]}", nullptr},
        OperationCase{"RetrieveFineTune", "GET", "/v1/fine-tunes/ft-1", "",
                      [](IOpenAIService& s) { return Written(s.RetrieveFineTune("ft-1")); },
                      nullptr, QV_FINE_TUNE "}", nullptr},
        OperationCase{"CancelFineTuneSendsAPostWithoutBody", "POST", "/v1/fine-tunes/ft-1/cancel",
                      "", [](IOpenAIService& s) { return Written(s.CancelFineTune("ft-1")); },
                      nullptr, QV_FINE_TUNE "}", nullptr},
        OperationCase{
            "ListFineTuneEventsNotStreamed", "GET", "/v1/fine-tunes/ft-1/events", "?stream=false",
            [](IOpenAIService& s) { return Written(s.ListFineTuneEvents("ft-1", false)); }, nullptr,
            R"({"object":"list","data":[)" QV_EVENT "]}", nullptr},
        OperationCase{"ListFineTuneEventsStreamed", "GET", "/v1/fine-tunes/ft-1/events",
                      "?stream=true",
                      [](IOpenAIService& s) { return Written(s.ListFineTuneEvents("ft-1", true)); },
                      nullptr, R"({"object":"list","data":[]})", nullptr},
        OperationCase{"ListModels", "GET", "/v1/models", "",
                      [](IOpenAIService& s) { return Written(s.ListModels()); }, nullptr,
                      R"({"object":"list","data":[{"id":"gpt-4o","object":"model","created":8,)"
                      R"("owned_by":"system"}]})",
                      nullptr},
        OperationCase{
            "RetrieveModel", "GET", "/v1/models/ft%3Agpt-4o%3Aacme%2Fx", "",
            [](IOpenAIService& s) { return Written(s.RetrieveModel("ft:gpt-4o:acme/x")); }, nullptr,
            R"({"id":"ft:gpt-4o:acme/x","object":"model","created":9,"owned_by":"acme"})", nullptr},
        OperationCase{"DeleteModel", "DELETE", "/v1/models/ft%3Agpt-4o%3Aacme%3A1", "",
                      [](IOpenAIService& s) { return Written(s.DeleteModel("ft:gpt-4o:acme:1")); },
                      nullptr, R"({"id":"ft:gpt-4o:acme:1","object":"model","deleted":true})",
                      nullptr},
        OperationCase{"CreateModeration", "POST", "/v1/moderations", "",
                      [](IOpenAIService& s) {
                        // The reply's category keys contain slashes, such as "hate/threatening".
                        // They must be read into their properties and written back under the same
                        // keys.
                        TCreateModerationRequest body;
                        body.SetInput("I like cats.");
                        return SentWith(body, [&](auto* b) { return s.CreateModeration(b); });
                      },
                      R"({"input":"I like cats."})",
                      R"({"id":"modr-1","model":"text-moderation-007","results":[{"flagged":false,)"
                      R"("categories":{"hate":false,"hate/threatening":false,"self-harm":false,)"
                      R"("sexual":false,"sexual/minors":false,"violence":true,)"
                      R"("violence/graphic":false},"category_scores":{"hate":0.5,)"
                      R"("hate/threatening":0.0,"self-harm":0.0,"sexual":0.0,"sexual/minors":0.0,)"
                      R"("violence":0.75,"violence/graphic":0.125}}]})",
                      nullptr}),
    CaseName);

#undef QV_FINE_TUNE
#undef QV_EVENT

// ---- Identifiers, errors and replies of another kind ----

class ServiceOperationsTest : public ServiceOperations, public ::testing::Test {};

TEST_F(ServiceOperationsTest, WithoutATokenOnlyAcceptIsSent) {
  // Clearing the token removes Authorization, and a GET carries no body, so Accept is the only
  // compared header left.
  Client().GetConfig()->SetAccessToken("");
  Server.SetReply("GET", "/v1/models", FakeReply(200, {}, R"({"object":"list","data":[]})"));
  ASSERT_NE(Service()->ListModels(), nullptr);
  EXPECT_EQ(OurHeaders(Sent()), (std::vector<std::string>{"Accept"}));
}

// An empty value adds no URL parameter, so the placeholder goes out as it stands.
TEST_F(ServiceOperationsTest, AnEmptyIdentifierLeavesThePlaceholderInThePath) {
  // The reply is registered under the literal path with braces, so it is reached only if the
  // placeholder went out unreplaced.
  Server.SetReply("GET", "/v1/models/{model}",
                  FakeReply(200, {}, R"({"id":"","object":"model","created":0,"owned_by":""})"));
  ASSERT_NE(Service()->RetrieveModel(""), nullptr);
  EXPECT_EQ(Sent().Target, "/v1/models/{model}");
}

// An identifier stays inside its own path segment: one that reads as "." or ".." goes out
// as it stands instead of moving the request to another resource.
TEST_F(ServiceOperationsTest, ADotIdentifierStaysInItsPathSegment) {
  // Each case registers a reply for its exact dotted target. A dot segment resolved on the way
  // would send the request to a target other than the one compared.
  const struct {
    const char* method;
    const char* target;
    std::function<void(IOpenAIService&)> call;
  } cases[] = {
      {"DELETE", "/v1/models/..", [](IOpenAIService& s) { s.DeleteModel(".."); }},
      {"DELETE", "/v1/files/.", [](IOpenAIService& s) { s.DeleteFile("."); }},
      {"POST", "/v1/fine-tunes/../cancel", [](IOpenAIService& s) { s.CancelFineTune(".."); }},
      {"GET", "/v1/files/../content", [](IOpenAIService& s) { s.DownloadFile(".."); }},
  };
  // Requests from earlier cases stay recorded, which is why back() is read instead of Sent(),
  // whose count check expects a single request.
  for (const auto& c : cases) {
    // Labels any failure with the target of the case that produced it.
    SCOPED_TRACE(c.target);
    Server.SetReply(c.method, c.target, FakeReply(200, {}, "{}"));
    EXPECT_NO_THROW(c.call(*Service()));
    ASSERT_FALSE(Server.Requests().empty());
    EXPECT_EQ(Server.Requests().back().Target, c.target);
  }
}

TEST_F(ServiceOperationsTest, AStatusOutside2xxRaisesWithTheReplyKept) {
  const std::string body = R"({"error":{"message":"No such File object: file-9"}})";
  Server.SetReply("GET", "/v1/files/file-9",
                  FakeReply(404, {{"Content-Type", "application/json"}}, body));
  try {
    Service()->RetrieveFile("file-9");
    FAIL() << "no exception";
  } catch (const EOpenApiClientException& e) {
    // Same format as for the chat operation: prefix, status and body joined by CRLF.
    EXPECT_EQ(e.Message(), "Request failed\r\nstatus: 404\r\nResponse: " + body);
    ASSERT_NE(e.Response(), nullptr);
    EXPECT_EQ(e.Response()->StatusCode(), 404);
  }
}

TEST_F(ServiceOperationsTest, A2xxReplyThatIsNoObjectGivesNoResultAndNoError) {
  // An empty body to a DELETE gives nullptr without raising.
  Server.SetReply("DELETE", "/v1/files/file-1", FakeReply(200, {}, ""));
  EXPECT_EQ(Service()->DeleteFile("file-1"), nullptr);
  // The array holds an object, yet an array where an object is expected still gives nullptr.
  Server.SetReply("GET", "/v1/fine-tunes", FakeReply(200, {}, R"([{"object":"list"}])"));
  EXPECT_EQ(Service()->ListFineTunes(), nullptr);
}

// contentType is only the header sent with the reply, and text is the value DownloadFile is
// expected to return.
struct DownloadCase : TNamedCase {
  const char* contentType;
  const char* reply;
  const char* text;
};

class DownloadFileReply : public ServiceOperations,
                          public ::testing::TestWithParam<DownloadCase> {};

// Only a reply that is one JSON string or number gives text; anything else gives "".
TEST_P(DownloadFileReply, GivesTheTextOfAJsonStringOrNumberOnly) {
  // The reply's Content-Type varies per case, while the Accept sent stays application/json.
  Server.SetReply("GET", "/v1/files/file-1/content",
                  FakeReply(200, {{"Content-Type", GetParam().contentType}}, GetParam().reply));
  EXPECT_EQ(Service()->DownloadFile("file-1"), GetParam().text);
  EXPECT_EQ(Sent().Header("Accept"), "application/json");
}

// A number keeps its literal text, trailing zero included, and a string comes back unescaped. An
// object, JSON lines, an empty body, true and null each give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Replies, DownloadFileReply,
    ::testing::Values(
        DownloadCase{"String", "application/json", R"("line 1\nline \"2\"")", "line 1\nline \"2\""},
        DownloadCase{"Number", "application/json", "12.50", "12.50"},
        DownloadCase{"Object", "application/json", R"({"prompt":"a","completion":"b"})", ""},
        DownloadCase{"PlainText", "text/plain", "{\"prompt\":\"a\"}\n{\"prompt\":\"b\"}\n", ""},
        DownloadCase{"Empty", "application/octet-stream", "", ""},
        DownloadCase{"True", "application/json", "true", ""},
        DownloadCase{"Null", "application/json", "null", ""}),
    CaseName);

}  // namespace
