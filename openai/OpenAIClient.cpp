#include "openai/OpenAIClient.h"

#include "platform/Environment.h"
#include "rest/OpenApiUtils.h"

TOpenAIConfig::TOpenAIConfig() { SetBaseUrl(ApiRoot()); }

TOpenAIClient::TOpenAIClient() : TCustomRestClient(std::make_shared<TOpenAIConfig>()) {}

std::shared_ptr<IOpenAIService> TOpenAIClient::OpenAI() {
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
  const std::shared_ptr<IRestRequest> request = CreateRequest(Operation.Path, Operation.Method);
  for (const auto& [name, value] : Operation.UrlParams) request->AddUrlParam(name, value);
  for (const auto& [name, value] : Operation.QueryParams) request->AddQueryParam(name, value);
  if (Operation.WriteBody) {
    request->AddBody(Operation.WriteBody());
    request->AddHeader("Content-Type", "application/json");
  }
  request->AddHeader("Accept", "application/json");
  const std::shared_ptr<IRestResponse> response = request->Execute();
  CheckError(response);
  return response->ContentAsString();
}

std::unique_ptr<TCreateChatCompletionResponse> TOpenAIService::CreateChatCompletion(
    const TCreateChatCompletionRequest* Body) {
  return Converter()->TCreateChatCompletionResponseFromJson(
      Exchange({"POST", "/chat/completions", {}, {}, [&] {
                  return Converter()->TCreateChatCompletionRequestToJson(Body);
                }}));
}

// Operations without a body send no body and no Content-Type; an empty identifier adds no
// URL parameter, so its placeholder stays in the path.

std::unique_ptr<TListEnginesResponse> TOpenAIService::ListEngines() {
  return Converter()->TListEnginesResponseFromJson(Exchange({"GET", "/engines", {}, {}, {}}));
}

std::unique_ptr<TEngine> TOpenAIService::RetrieveEngine(const std::string& EngineId) {
  return Converter()->TEngineFromJson(
      Exchange({"GET", "/engines/{engine_id}", {{"engine_id", EngineId}}, {}, {}}));
}

std::unique_ptr<TCreateCompletionResponse> TOpenAIService::CreateCompletion(
    const TCreateCompletionRequest* Body) {
  return Converter()->TCreateCompletionResponseFromJson(
      Exchange({"POST", "/completions", {}, {}, [&] {
                  return Converter()->TCreateCompletionRequestToJson(Body);
                }}));
}

std::unique_ptr<TCreateEditResponse> TOpenAIService::CreateEdit(const TCreateEditRequest* Body) {
  return Converter()->TCreateEditResponseFromJson(Exchange(
      {"POST", "/edits", {}, {}, [&] { return Converter()->TCreateEditRequestToJson(Body); }}));
}

std::unique_ptr<TImagesResponse> TOpenAIService::CreateImage(const TCreateImageRequest* Body) {
  return Converter()->TImagesResponseFromJson(
      Exchange({"POST", "/images/generations", {}, {}, [&] {
                  return Converter()->TCreateImageRequestToJson(Body);
                }}));
}

std::unique_ptr<TCreateEmbeddingResponse> TOpenAIService::CreateEmbedding(
    const TCreateEmbeddingRequest* Body) {
  return Converter()->TCreateEmbeddingResponseFromJson(
      Exchange({"POST", "/embeddings", {}, {}, [&] {
                  return Converter()->TCreateEmbeddingRequestToJson(Body);
                }}));
}

std::unique_ptr<TCreateSearchResponse> TOpenAIService::CreateSearch(
    const std::string& EngineId, const TCreateSearchRequest* Body) {
  return Converter()->TCreateSearchResponseFromJson(
      Exchange({"POST", "/engines/{engine_id}/search", {{"engine_id", EngineId}}, {}, [&] {
                  return Converter()->TCreateSearchRequestToJson(Body);
                }}));
}

std::unique_ptr<TListFilesResponse> TOpenAIService::ListFiles() {
  return Converter()->TListFilesResponseFromJson(Exchange({"GET", "/files", {}, {}, {}}));
}

std::unique_ptr<TOpenAIFile> TOpenAIService::RetrieveFile(const std::string& FileId) {
  return Converter()->TOpenAIFileFromJson(
      Exchange({"GET", "/files/{file_id}", {{"file_id", FileId}}, {}, {}}));
}

std::unique_ptr<TDeleteFileResponse> TOpenAIService::DeleteFile(const std::string& FileId) {
  return Converter()->TDeleteFileResponseFromJson(
      Exchange({"DELETE", "/files/{file_id}", {{"file_id", FileId}}, {}, {}}));
}

// The reply is read as one JSON value: a string gives its text and a number its digits;
// anything else, plain text included, gives "".
std::string TOpenAIService::DownloadFile(const std::string& FileId) {
  return Converter()->StringFromJson(
      Exchange({"GET", "/files/{file_id}/content", {{"file_id", FileId}}, {}, {}}));
}

std::unique_ptr<TCreateAnswerResponse> TOpenAIService::CreateAnswer(
    const TCreateAnswerRequest* Body) {
  return Converter()->TCreateAnswerResponseFromJson(Exchange(
      {"POST", "/answers", {}, {}, [&] { return Converter()->TCreateAnswerRequestToJson(Body); }}));
}

std::unique_ptr<TCreateClassificationResponse> TOpenAIService::CreateClassification(
    const TCreateClassificationRequest* Body) {
  return Converter()->TCreateClassificationResponseFromJson(
      Exchange({"POST", "/classifications", {}, {}, [&] {
                  return Converter()->TCreateClassificationRequestToJson(Body);
                }}));
}

std::unique_ptr<TListFineTunesResponse> TOpenAIService::ListFineTunes() {
  return Converter()->TListFineTunesResponseFromJson(Exchange({"GET", "/fine-tunes", {}, {}, {}}));
}

std::unique_ptr<TFineTune> TOpenAIService::CreateFineTune(const TCreateFineTuneRequest* Body) {
  return Converter()->TFineTuneFromJson(
      Exchange({"POST", "/fine-tunes", {}, {}, [&] {
                  return Converter()->TCreateFineTuneRequestToJson(Body);
                }}));
}

std::unique_ptr<TFineTune> TOpenAIService::RetrieveFineTune(const std::string& FineTuneId) {
  return Converter()->TFineTuneFromJson(
      Exchange({"GET", "/fine-tunes/{fine_tune_id}", {{"fine_tune_id", FineTuneId}}, {}, {}}));
}

// A POST without a body, so without Content-Type.
std::unique_ptr<TFineTune> TOpenAIService::CancelFineTune(const std::string& FineTuneId) {
  return Converter()->TFineTuneFromJson(Exchange(
      {"POST", "/fine-tunes/{fine_tune_id}/cancel", {{"fine_tune_id", FineTuneId}}, {}, {}}));
}

// "stream" is never empty, so it is always sent: "true" or "false".
std::unique_ptr<TListFineTuneEventsResponse> TOpenAIService::ListFineTuneEvents(
    const std::string& FineTuneId, bool Stream) {
  return Converter()->TListFineTuneEventsResponseFromJson(
      Exchange({"GET",
                "/fine-tunes/{fine_tune_id}/events",
                {{"fine_tune_id", FineTuneId}},
                {{"stream", BoolToParam(Stream)}},
                {}}));
}

std::unique_ptr<TListModelsResponse> TOpenAIService::ListModels() {
  return Converter()->TListModelsResponseFromJson(Exchange({"GET", "/models", {}, {}, {}}));
}

std::unique_ptr<TModel> TOpenAIService::RetrieveModel(const std::string& Model) {
  return Converter()->TModelFromJson(
      Exchange({"GET", "/models/{model}", {{"model", Model}}, {}, {}}));
}

std::unique_ptr<TDeleteModelResponse> TOpenAIService::DeleteModel(const std::string& Model) {
  return Converter()->TDeleteModelResponseFromJson(
      Exchange({"DELETE", "/models/{model}", {{"model", Model}}, {}, {}}));
}

std::unique_ptr<TCreateModerationResponse> TOpenAIService::CreateModeration(
    const TCreateModerationRequest* Body) {
  return Converter()->TCreateModerationResponseFromJson(
      Exchange({"POST", "/moderations", {}, {}, [&] {
                  return Converter()->TCreateModerationRequestToJson(Body);
                }}));
}
