/*
 * Implements the OpenAI client facade, its configuration preset and the service that calls the
 * API. Each TOpenAIClient owns a new TOpenAIConfig whose base URL is ApiRoot(). OpenAI() builds a
 * fresh TOpenAIService on that configuration. Every implemented operation fills a TOperation and
 * passes it to Exchange, which sends the request and returns the reply text. The service's
 * converter then reads that text into a result object. Only CreateChatCompletion is implemented;
 * every other operation raises through NotAvailable.
 */
#include "openai/OpenAIClient.h"

#include "platform/Environment.h"
#include "platform/Exception.h"

namespace {

// Marked [[noreturn]] so the stubs below, which declare return values, need no return statement
// after calling it.
[[noreturn]] void NotAvailable(const std::string& Operation) {
  throw Exception(Operation + " is not available in this version.");
}

}  // namespace

// The base URL is set during construction, so every configuration starts at ApiRoot() before any
// service uses it.
TOpenAIConfig::TOpenAIConfig() { SetBaseUrl(ApiRoot()); }

// Each client gets its own configuration object, held by shared_ptr so the services it creates can
// share it.
TOpenAIClient::TOpenAIClient() : TCustomRestClient(std::make_shared<TOpenAIConfig>()) {}

std::shared_ptr<IOpenAIService> TOpenAIClient::OpenAI() {
  // A new service is made on every call; callers that keep one service reuse its converter, which
  // is made on first use.
  return std::make_shared<TOpenAIService>(GetConfig());
}

// ---- TRestService ----

std::unique_ptr<TCustomJsonConverter> TRestService::CreateConverter() {
  return std::make_unique<TJsonConverter>();
}

// CreateConverter is final here, so the converter is always a TJsonConverter.
TJsonConverter* TRestService::Converter() {
  return static_cast<TJsonConverter*>(TCustomRestService::Converter());
}

// ---- TOpenAIService ----

std::string TOpenAIService::Exchange(const TOperation& Operation) {
  // Path placeholders written as "{name}" are filled from UrlParams; they are added before the
  // body and headers, in the order every operation shares.
  const std::shared_ptr<IRestRequest> request = CreateRequest(Operation.Path, Operation.Method);
  for (const auto& [name, value] : Operation.UrlParams) request->AddUrlParam(name, value);
  for (const auto& [name, value] : Operation.QueryParams) request->AddQueryParam(name, value);
  // An empty std::function tests false, so an operation without a body sends neither a body nor a
  // "Content-Type" header.
  if (Operation.WriteBody) {
    // The body is serialised only here, so a converter that raises does so before anything is
    // sent.
    request->AddBody(Operation.WriteBody());
    request->AddHeader("Content-Type", "application/json");
  }
  request->AddHeader("Accept", "application/json");
  const std::shared_ptr<IRestResponse> response = request->Execute();
  // CheckError runs before the content is read, so a reply outside 200..299 raises instead of
  // reaching the caller's JSON reader.
  CheckError(response);
  return response->ContentAsString();
}

std::unique_ptr<TCreateChatCompletionResponse> TOpenAIService::CreateChatCompletion(
    const TCreateChatCompletionRequest* Body) {
  // The writer captures Body by reference and runs inside Exchange, before this call returns. The
  // operation is {Method "POST", Path "/chat/completions", no URL or query params, writer}. A 2xx
  // reply that is not a JSON object yields nullptr.
  return Converter()->TCreateChatCompletionResponseFromJson(Exchange(
      {"POST", "/chat/completions", {}, {},
       [&] { return Converter()->TCreateChatCompletionRequestToJson(Body); }}));
}

// clang-format off
std::unique_ptr<TListEnginesResponse> TOpenAIService::ListEngines() { NotAvailable("ListEngines"); }
// Each stub raises Exception with the operation's name before any request is built, for example
// "RetrieveEngine is not available in this version."
std::unique_ptr<TEngine> TOpenAIService::RetrieveEngine(const std::string&) { NotAvailable("RetrieveEngine"); }
std::unique_ptr<TCreateCompletionResponse> TOpenAIService::CreateCompletion(const TCreateCompletionRequest*) { NotAvailable("CreateCompletion"); }
std::unique_ptr<TCreateEditResponse> TOpenAIService::CreateEdit(const TCreateEditRequest*) { NotAvailable("CreateEdit"); }
std::unique_ptr<TImagesResponse> TOpenAIService::CreateImage(const TCreateImageRequest*) { NotAvailable("CreateImage"); }
std::unique_ptr<TCreateEmbeddingResponse> TOpenAIService::CreateEmbedding(const TCreateEmbeddingRequest*) { NotAvailable("CreateEmbedding"); }
std::unique_ptr<TCreateSearchResponse> TOpenAIService::CreateSearch(const std::string&, const TCreateSearchRequest*) { NotAvailable("CreateSearch"); }
std::unique_ptr<TListFilesResponse> TOpenAIService::ListFiles() { NotAvailable("ListFiles"); }
std::unique_ptr<TOpenAIFile> TOpenAIService::RetrieveFile(const std::string&) { NotAvailable("RetrieveFile"); }
std::unique_ptr<TDeleteFileResponse> TOpenAIService::DeleteFile(const std::string&) { NotAvailable("DeleteFile"); }
std::string TOpenAIService::DownloadFile(const std::string&) { NotAvailable("DownloadFile"); }
std::unique_ptr<TCreateAnswerResponse> TOpenAIService::CreateAnswer(const TCreateAnswerRequest*) { NotAvailable("CreateAnswer"); }
std::unique_ptr<TCreateClassificationResponse> TOpenAIService::CreateClassification(const TCreateClassificationRequest*) { NotAvailable("CreateClassification"); }
std::unique_ptr<TListFineTunesResponse> TOpenAIService::ListFineTunes() { NotAvailable("ListFineTunes"); }
std::unique_ptr<TFineTune> TOpenAIService::CreateFineTune(const TCreateFineTuneRequest*) { NotAvailable("CreateFineTune"); }
std::unique_ptr<TFineTune> TOpenAIService::RetrieveFineTune(const std::string&) { NotAvailable("RetrieveFineTune"); }
std::unique_ptr<TFineTune> TOpenAIService::CancelFineTune(const std::string&) { NotAvailable("CancelFineTune"); }
std::unique_ptr<TListFineTuneEventsResponse> TOpenAIService::ListFineTuneEvents(const std::string&, bool) { NotAvailable("ListFineTuneEvents"); }
std::unique_ptr<TListModelsResponse> TOpenAIService::ListModels() { NotAvailable("ListModels"); }
std::unique_ptr<TModel> TOpenAIService::RetrieveModel(const std::string&) { NotAvailable("RetrieveModel"); }
std::unique_ptr<TDeleteModelResponse> TOpenAIService::DeleteModel(const std::string&) { NotAvailable("DeleteModel"); }
std::unique_ptr<TCreateModerationResponse> TOpenAIService::CreateModeration(const TCreateModerationRequest*) { NotAvailable("CreateModeration"); }
// clang-format on
