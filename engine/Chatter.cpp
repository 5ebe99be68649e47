#include "engine/Chatter.h"

#include <algorithm>
#include <utility>

#include "engine/LogSink.h"
#include "engine/ResponsesApi.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace {

constexpr const char* AboutLine =
    "Quillvane_ver1.7.58S - scores students' answers with OpenAI models - built with Qt, "
    "libcurl, RapidJSON, libzip, pugixml and libgsf";

// The gate names this variable instead of echoing the configured key into the log box.
constexpr const char* ApiKeyVariableName = "OPENAI_API_KEY";

bool IsBlankOrNoAnswer(std::string_view s) {
  const std::string trimmed = Trim(s);
  return trimmed.empty() || SameText(trimmed, NO_ANSWER);
}

// Whether a user is logged in: USERNAME, or USER where USERNAME is unset or empty.
bool UserIsKnown() {
  return !GetEnvironmentVariable("USERNAME").empty() || !GetEnvironmentVariable("USER").empty();
}

// A history message: role and content set, its optional name left unset.
std::unique_ptr<TChatCompletionRequestMessage> NewMessage(const std::string& Role,
                                                          const std::string& Content) {
  auto message = std::make_unique<TChatCompletionRequestMessage>();
  message->SetRole(Role);
  message->SetContent(Content);
  return message;
}

}  // namespace

std::string AnswerOrPlaceholder(std::string_view Text) {
  std::string answer = Trim(Text);
  return answer.empty() ? CANT_GET_ANSWER : answer;
}

// TChatter

TChatter::TChatter(std::shared_ptr<TWorkbench> Workbench) : FWorkbench(std::move(Workbench)) {
  if (!FWorkbench || !FWorkbench->State) throw EArgumentException("An engine needs a workbench");
}

TChatter::~TChatter() = default;

void TChatter::WriteHeader() {
  if (FWorkbench->View != nullptr) FWorkbench->View->AddLogLine(AboutLine);
}

void TChatter::Run() {
  GetClient();
  DoChat();
  LogMemo2(*FWorkbench, "Goodbye.");
}

void TChatter::Run2() { WriteHeader(); }

void TChatter::DoChat() {}

std::string TChatter::GetAPIKey() {
  if (UserIsKnown()) {
    std::string key = FWorkbench->State->CApiKeyVar2();
    LogMemo2(*FWorkbench, "");
    return key;
  }
  LogMemo2(*FWorkbench, "API key not found in system.");
  LogMemo2(*FWorkbench,
           std::string("It is strongly recommended that you set the API key using environvment "
                       "variable ") + ApiKeyVariableName + ".");
  LogMemo2(*FWorkbench, "Please enter your API key manually: ");
  LogMemo2(*FWorkbench, "");
  throw Exception("API key not provided.");
}

std::shared_ptr<IOpenAIClient> TChatter::GetClient() {
  if (!FClient) {
    // Kept even when the gate refuses: a later set-up of this object goes on without a key.
    FClient = std::make_shared<TOpenAIClient>();
    const auto config = FClient->GetConfig();
    // A key file saved by a text editor often ends in a line break, which no header can
    // carry: the token goes without the blanks and line breaks around the key.
    config->SetAccessToken(Trim(GetAPIKey()));
  }
  return FClient;
}

// TChatter40

TChatter40::TChatter40(std::shared_ptr<TWorkbench> Workbench) : TChatter(std::move(Workbench)) {}

TChatter40::~TChatter40() = default;

void TChatter40::AddMessage(const std::string& Role, const std::string& Content) {
  FMessages.push_back(NewMessage(Role, Content));
}

void TChatter40::EnsureSystemMessage() {
  if (!FMessages.empty() && SameText(FMessages.front()->Role(), "system")) return;
  // At the front, so the history starts with it from now on and it is added only once.
  FMessages.insert(FMessages.begin(), NewMessage("system", DEFAULT_SYSTEM_TEXT));
}

std::string TChatter40::MessagesJson(int MaxHistory) {
  EnsureSystemMessage();
  const auto count = static_cast<std::ptrdiff_t>(FMessages.size());
  const std::ptrdiff_t start = std::max<std::ptrdiff_t>(count - MaxHistory, 0);
  std::string json = "[";
  for (std::ptrdiff_t i = start; i < count; ++i) {
    if (i > start) json += ',';
    json += "{\"role\":";
    AppendJsonString(json, FMessages[i]->Role(), JsonEscaping::Engine);
    json += ",\"content\":";
    AppendJsonString(json, FMessages[i]->Content(), JsonEscaping::Engine);
    json += '}';
  }
  json += ']';
  return json;
}

std::string TChatter40::AskSingleTurn(const std::string& SystemPrompt,
                                      const std::string& UserContent) {
  const std::string system = Trim(SystemPrompt);
  AddMessage("system", system.empty() ? DEFAULT_SYSTEM_TEXT : system);
  AddMessage("user", UserContent);
  const std::string messages = MessagesJson(MAX_HISTORY);
  // The model and the key are read now, so a change in the window applies to this request.
  const std::string body =
      BuildResponsesBodyFromMessages(FWorkbench->State->Request_Model2(), messages, false, MAX_TOKENS);
  return DoSendResponses(FWorkbench->State->CApiKeyVar2(), body);
}

std::string TChatter40::DoSendResponses(const std::string& ApiKey, const std::string& Body) {
  try {
    return AnswerOrPlaceholder(SendResponsesNonStream(ApiKey, Body));
  } catch (...) {
    // A failed request is recorded as a placeholder; the batch goes on.
    return CANT_GET_ANSWER;
  }
}

void TChatter40::DoChat() {
  const TWorkbench& wb = *FWorkbench;
  TWorkbenchState& state = *wb.State;
  if (!wb.Batch) throw Exception("The batch loop runs only on a claimed batch.");
  // Once a reset or a newer batch has ended this one, it sends, stores and shows nothing
  // more. Each check follows the reads it vouches for: while it passes, what was read
  // still belonged to this batch's students.
  const TBatchId batch = *wb.Batch;

  const std::size_t n = state.AskCount();
  if (n < 2) {
    LogMemo2(wb, "データが不足しています（プロンプト＋生徒の回答が必要）。");
    return;
  }
  const std::string FixedModel = Trim(state.Request_Model2());
  const std::string RouteLabel = IsGpt5Model(FixedModel) ? "/responses" : "/chat";
  const std::string PromptSystem = state.AskAt(0);

  std::size_t EndIdx = n - 1;
  while (EndIdx >= 1 && IsBlankOrNoAnswer(state.AskAt(EndIdx))) --EndIdx;
  if (!state.ResizeAns(batch, EndIdx + 1)) return;
  PostToView(wb, [max = static_cast<int>(EndIdx)](IWorkbenchView& view) {
    view.SetProgressMax(max);
    view.SetProgressValue(0);
    view.SetCompletedVisible(false);
  });

  const auto LogModel = [&](std::uint32_t elapsed, std::size_t i) {
    LogStampedLine(wb, std::to_string(elapsed) + " ms via " + RouteLabel + " model=" + FixedModel +
                           " [#" + std::to_string(i) + "]");
  };
  const auto LogAnswer = [&](std::size_t i, const std::string& AText) {
    PostToView(wb, [index = static_cast<int>(i),
                    line = "[" + std::to_string(i) + "] Answer: " + AText](IWorkbenchView& view) {
      view.AddLogLine(line);
      view.SetProgressValue(index);
    });
  };

  for (std::size_t i = 1; i <= EndIdx; ++i) {
    const std::string StudentAns = state.AskAt(i);
    if (!state.IsCurrentBatch(batch)) return;
    std::string Answer;
    if (IsBlankOrNoAnswer(StudentAns)) {
      Answer = NO_ANSWER;
      if (!state.SetAnsAt(batch, i, Answer)) return;
      LogStampedLine(wb, "skipped (empty or No Answer) [#" + std::to_string(i) + "]");
      LogAnswer(i, Answer);
      continue;
    }
    const std::uint32_t t0 = wb.TickCount();
    try {
      Answer = AskSingleTurn(PromptSystem, StudentAns);
    } catch (...) {
      // Only building the request can fail here; the slot gets its placeholder below.
      Answer.clear();
    }
    const std::uint32_t elapsed = wb.TicksSince(t0);
    if (Answer.empty()) Answer = COULD_NOT_RETRIEVE;
    // An answer that arrives after this batch has ended is dropped.
    if (!state.SetAnsAt(batch, i, Answer)) return;
    LogModel(elapsed, i);
    LogAnswer(i, Answer);
  }
  PostToView(wb, [](IWorkbenchView& view) { view.SetCompletedVisible(true); });
}
