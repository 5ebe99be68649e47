#pragma once
// The OpenAI API client: a configuration preset for the API's v1 root, the client facade and
// the service through which the API's operations are called.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "openai/OpenAIDtos.h"
#include "openai/OpenAIJson.h"
#include "rest/OpenApiRest.h"

// Bodies and results of the operations that are not available yet.
class TListEnginesResponse;
class TEngine;
class TCreateCompletionRequest;
class TCreateCompletionResponse;
class TCreateEditRequest;
class TCreateEditResponse;
class TCreateImageRequest;
class TImagesResponse;
class TCreateEmbeddingRequest;
class TCreateEmbeddingResponse;
class TCreateSearchRequest;
class TCreateSearchResponse;
class TListFilesResponse;
class TOpenAIFile;
class TDeleteFileResponse;
class TCreateAnswerRequest;
class TCreateAnswerResponse;
class TCreateClassificationRequest;
class TCreateClassificationResponse;
class TListFineTunesResponse;
class TCreateFineTuneRequest;
class TFineTune;
class TListFineTuneEventsResponse;
class TListModelsResponse;
class TModel;
class TDeleteModelResponse;
class TCreateModerationRequest;
class TCreateModerationResponse;

// The operations of the OpenAI API v1. Each is one synchronous HTTP exchange on the calling
// thread. A Body is only read: the caller keeps it and frees it. A result is new and the
// caller's; it is nullptr when a 2xx reply is not a JSON object. A status outside 200..299
// raises EOpenApiClientException, which keeps the reply.
class IOpenAIService {
 public:
  virtual ~IOpenAIService() = default;
  virtual std::unique_ptr<TListEnginesResponse> ListEngines() = 0;
  virtual std::unique_ptr<TEngine> RetrieveEngine(const std::string& EngineId) = 0;
  virtual std::unique_ptr<TCreateCompletionResponse> CreateCompletion(
      const TCreateCompletionRequest* Body) = 0;
  virtual std::unique_ptr<TCreateChatCompletionResponse> CreateChatCompletion(
      const TCreateChatCompletionRequest* Body) = 0;
  virtual std::unique_ptr<TCreateEditResponse> CreateEdit(const TCreateEditRequest* Body) = 0;
  virtual std::unique_ptr<TImagesResponse> CreateImage(const TCreateImageRequest* Body) = 0;
  virtual std::unique_ptr<TCreateEmbeddingResponse> CreateEmbedding(
      const TCreateEmbeddingRequest* Body) = 0;
  virtual std::unique_ptr<TCreateSearchResponse> CreateSearch(const std::string& EngineId,
                                                              const TCreateSearchRequest* Body) = 0;
  virtual std::unique_ptr<TListFilesResponse> ListFiles() = 0;
  virtual std::unique_ptr<TOpenAIFile> RetrieveFile(const std::string& FileId) = 0;
  virtual std::unique_ptr<TDeleteFileResponse> DeleteFile(const std::string& FileId) = 0;
  virtual std::string DownloadFile(const std::string& FileId) = 0;
  virtual std::unique_ptr<TCreateAnswerResponse> CreateAnswer(const TCreateAnswerRequest* Body) = 0;
  virtual std::unique_ptr<TCreateClassificationResponse> CreateClassification(
      const TCreateClassificationRequest* Body) = 0;
  virtual std::unique_ptr<TListFineTunesResponse> ListFineTunes() = 0;
  virtual std::unique_ptr<TFineTune> CreateFineTune(const TCreateFineTuneRequest* Body) = 0;
  virtual std::unique_ptr<TFineTune> RetrieveFineTune(const std::string& FineTuneId) = 0;
  virtual std::unique_ptr<TFineTune> CancelFineTune(const std::string& FineTuneId) = 0;
  virtual std::unique_ptr<TListFineTuneEventsResponse> ListFineTuneEvents(
      const std::string& FineTuneId, bool Stream) = 0;
  virtual std::unique_ptr<TListModelsResponse> ListModels() = 0;
  virtual std::unique_ptr<TModel> RetrieveModel(const std::string& Model) = 0;
  virtual std::unique_ptr<TDeleteModelResponse> DeleteModel(const std::string& Model) = 0;
  virtual std::unique_ptr<TCreateModerationResponse> CreateModeration(
      const TCreateModerationRequest* Body) = 0;
};

// A service whose converter knows the OpenAI data classes.
class TRestService : public TCustomRestService {
 public:
  using TCustomRestService::TCustomRestService;
  // The service's one converter, made on first use.
  TJsonConverter* Converter();

 protected:
  std::unique_ptr<TCustomJsonConverter> CreateConverter() final;
};

class TOpenAIService : public TRestService, public IOpenAIService {
 public:
  using TRestService::TRestService;

  std::unique_ptr<TListEnginesResponse> ListEngines() override;
  std::unique_ptr<TEngine> RetrieveEngine(const std::string& EngineId) override;
  std::unique_ptr<TCreateCompletionResponse> CreateCompletion(
      const TCreateCompletionRequest* Body) override;
  // POST /chat/completions with the request as its JSON body.
  std::unique_ptr<TCreateChatCompletionResponse> CreateChatCompletion(
      const TCreateChatCompletionRequest* Body) override;
  std::unique_ptr<TCreateEditResponse> CreateEdit(const TCreateEditRequest* Body) override;
  std::unique_ptr<TImagesResponse> CreateImage(const TCreateImageRequest* Body) override;
  std::unique_ptr<TCreateEmbeddingResponse> CreateEmbedding(
      const TCreateEmbeddingRequest* Body) override;
  std::unique_ptr<TCreateSearchResponse> CreateSearch(const std::string& EngineId,
                                                      const TCreateSearchRequest* Body) override;
  std::unique_ptr<TListFilesResponse> ListFiles() override;
  std::unique_ptr<TOpenAIFile> RetrieveFile(const std::string& FileId) override;
  std::unique_ptr<TDeleteFileResponse> DeleteFile(const std::string& FileId) override;
  std::string DownloadFile(const std::string& FileId) override;
  std::unique_ptr<TCreateAnswerResponse> CreateAnswer(const TCreateAnswerRequest* Body) override;
  std::unique_ptr<TCreateClassificationResponse> CreateClassification(
      const TCreateClassificationRequest* Body) override;
  std::unique_ptr<TListFineTunesResponse> ListFineTunes() override;
  std::unique_ptr<TFineTune> CreateFineTune(const TCreateFineTuneRequest* Body) override;
  std::unique_ptr<TFineTune> RetrieveFineTune(const std::string& FineTuneId) override;
  std::unique_ptr<TFineTune> CancelFineTune(const std::string& FineTuneId) override;
  std::unique_ptr<TListFineTuneEventsResponse> ListFineTuneEvents(const std::string& FineTuneId,
                                                                  bool Stream) override;
  std::unique_ptr<TListModelsResponse> ListModels() override;
  std::unique_ptr<TModel> RetrieveModel(const std::string& Model) override;
  std::unique_ptr<TDeleteModelResponse> DeleteModel(const std::string& Model) override;
  std::unique_ptr<TCreateModerationResponse> CreateModeration(
      const TCreateModerationRequest* Body) override;

 private:
  using TParams = std::vector<std::pair<std::string, std::string>>;

  // What one operation sends: method, path with "{name}" placeholders, the URL and query
  // parameters, and the writer of its JSON body (empty for an operation without a body).
  struct TOperation {
    std::string Method;
    std::string Path;
    TParams UrlParams;
    TParams QueryParams;
    std::function<std::string()> WriteBody;
  };

  // Builds the request in the order every operation shares (request, URL and query
  // parameters, body with "Content-Type", "Accept"), sends it, raises for a status outside
  // 200..299 and gives the reply text.
  std::string Exchange(const TOperation& Operation);
};

class IOpenAIClient : public virtual IRestClient {
 public:
  // A new service on every call, bound to this client's configuration object itself.
  virtual std::shared_ptr<IOpenAIService> OpenAI() = 0;
};

class TOpenAIConfig : public TCustomRestConfig {
 public:
  TOpenAIConfig();
};

class TOpenAIClient : public TCustomRestClient, public IOpenAIClient {
 public:
  TOpenAIClient();
  std::shared_ptr<IOpenAIService> OpenAI() override;
};
