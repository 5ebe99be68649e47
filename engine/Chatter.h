#pragma once
// The engine objects. A TChatter40 scores the question array of the window (DoChat, run
// through Run on the batch worker), answers chat turns (DoChat3, run through Run3 on the
// chat worker) and keeps the message history it sends along.
// Engine objects reach the window through the shared TWorkbench: its state is guarded,
// and the view is only touched in procedures posted to the UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SSEReader.h"
#include "engine/Workbench.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIDtos.h"

// Window of history messages sent with a batch request.
inline constexpr int MAX_HISTORY = 8;
// "max_output_tokens" of a batch request.
inline constexpr std::int32_t MAX_TOKENS = 2000;

inline constexpr const char* DEFAULT_SYSTEM_TEXT = "You are a helpful assistant.";
inline constexpr const char* NO_ANSWER = "No Answer";
inline constexpr const char* CANT_GET_ANSWER = "Can't Get Answer";
inline constexpr const char* COULD_NOT_RETRIEVE = "Could not retrieve an answer.";

// An answer as the engine records and shows it: trimmed, or "Can't Get Answer" when
// nothing is left.
std::string AnswerOrPlaceholder(std::string_view Text);

class TChatter {
 public:
  explicit TChatter(std::shared_ptr<TWorkbench> Workbench);
  virtual ~TChatter();
  TChatter(const TChatter&) = delete;
  TChatter& operator=(const TChatter&) = delete;

  // Writes the about line straight into the log box; runs on the UI thread.
  virtual void WriteHeader();
  virtual std::string AskQuestion(const std::string& Question) = 0;
  // The batch run, on a worker: client set-up, DoChat, then "Goodbye.".
  virtual void Run();
  // Start-up: the about line only; never sets up a client.
  virtual void Run2();
  // One chat turn, on the chat worker: client set-up, then DoChat3.
  virtual void Run3();
  virtual void DoChat();
  // Takes the input box's text on the UI thread, asks AskQuestion and shows the answer.
  virtual void DoChat3();

  // The API-key gate: the configured key when the user is known (USERNAME, or USER where
  // that is unset or empty), else four log lines and Exception "API key not provided.".
  std::string GetAPIKey();
  // The client, created on first use and given the key that the gate lets through.
  std::shared_ptr<IOpenAIClient> GetClient();
  std::shared_ptr<IOpenAIClient> Client() { return GetClient(); }

  // The workbench this engine reaches the window through.
  const TWorkbench& Workbench() const { return *FWorkbench; }

 protected:
  const std::shared_ptr<TWorkbench> FWorkbench;
  std::shared_ptr<IOpenAIClient> FClient;
};

class TChatter40 : public TChatter {
 public:
  explicit TChatter40(std::shared_ptr<TWorkbench> Workbench);
  ~TChatter40() override;

  // The chat's question: adds it to the history, asks the model the window's model name
  // routes to (with a fallback to "gpt-4o" when the Responses API fails) and records the
  // answer. Returns the trimmed answer or "Can't Get Answer", never an empty text.
  std::string AskQuestion(const std::string& Question) override;
  // The batch loop over Ask_Questions, filling Ans_Questions; runs on a workbench that
  // ClaimBatch bound to one batch, and stops as soon as that batch has ended.
  void DoChat() override;

  void AddMessage(const std::string& Role, const std::string& Content);
  // The last MaxHistory messages as a JSON array of {"role","content"} objects, after
  // putting the default system message at the front when the history does not start
  // with one.
  std::string MessagesJson(int MaxHistory);
  // Appends one system and one user message and sends them, with the history before them,
  // to the Responses API under the window's model and key. Raises only when the request
  // cannot be built.
  std::string AskSingleTurn(const std::string& SystemPrompt, const std::string& UserContent);
  // The trimmed answer, or "Can't Get Answer" when it is empty or sending failed.
  std::string DoSendResponses(const std::string& ApiKey, const std::string& Body);
  // Adds the question to the history and sends the last 8 messages as a streamed request
  // (the Responses API for the IsGpt5Model models, Chat Completions otherwise); returns
  // when the request has completed or failed. The answer reaches the caller only through
  // the callbacks and is not added to the history.
  void StreamQuestion(const std::string& Question, const std::string& ApiKey,
                      const std::string& Model, const TDeltaProc& OnDelta,
                      const TNoArgProc& OnDone);

  const std::vector<std::unique_ptr<TChatCompletionRequestMessage>>& Messages() const {
    return FMessages;
  }

 private:
  // Puts the default system message at the front when the history does not start with a
  // system message. Only the oldest message decides: once the history starts with one, no
  // default is added again, even after that message has left the window.
  void EnsureSystemMessage();

  std::vector<std::unique_ptr<TChatCompletionRequestMessage>> FMessages;
};
