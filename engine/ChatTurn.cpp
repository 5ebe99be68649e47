#include "engine/ChatTurn.h"

#include <optional>
#include <string>

#include "engine/ChatCompletion.h"
#include "engine/ChatLog.h"
#include "engine/Chatter.h"
#include "engine/ErrorText.h"
#include "engine/LogSink.h"
#include "engine/ResponsesApi.h"

namespace {

// The message of the error being handled, as a failure line shows it.
std::string CurrentErrorMessage() { return CutErrorMessage(DescribeCurrentException().Message); }

enum class TChatPath { Direct, Fallback };

// One Chat Completions request for `Model` with the last messages of the history; the
// answer goes into the history when the reply held a choice. Never raises once the
// request is built.
std::string AskChatCompletions(TChatter40& Chatter, const TWorkbench& Workbench,
                               const std::string& Model, TChatPath Path) {
  const bool fallback = Path == TChatPath::Fallback;
  TChatCompletionCall call(Model, Chatter.Messages(), MAX_HISTORY, MAX_OUT_FOR_5);
  const std::uint32_t t0 = Workbench.TickCount();
  try {
    const std::optional<std::string> content = call.Send(*Chatter.Client());
    const std::uint32_t elapsed = Workbench.TicksSince(t0);
    std::string result = CANT_GET_ANSWER;
    if (content) {
      result = AnswerOrPlaceholder(*content);
      Chatter.AddMessage("assistant", result);
    }
    if (!fallback) {
      LogChatLine(Workbench, elapsed, "[CHAT] via /chat model=" + Workbench.State->Request_Model2());
    } else if (content) {
      LogChatLine(Workbench, elapsed, "[CHAT-FB] via /chat model=" + call.Model());
    } else {
      LogChatLine(Workbench, elapsed, "[CHAT-FB] via /chat (empty)");
    }
    return result;
  } catch (...) {
    const std::uint32_t elapsed = Workbench.TicksSince(t0);
    LogChatLine(Workbench, elapsed,
                std::string(fallback ? "[CHAT-FB-EXC] /chat " : "[CHAT-EXC] /chat ") +
                    CurrentErrorMessage());
    return CANT_GET_ANSWER;
  }
}

}  // namespace

void TChatter::Run3() {
  GetClient();
  DoChat3();
}

void TChatter::DoChat3() {
  const TWorkbench& wb = *FWorkbench;
  // The input box and the transcript belong to the UI thread: the worker waits while the
  // text is taken there and gets copies back.
  std::string text;
  std::string transcript;
  RunOnViewAndWait(wb, [&](IWorkbenchView& view) {
    text = view.TakeInputText();
    if (!text.empty()) transcript = view.AppendToConversation("User: " + text + "\r\n");
  });
  // Only an empty box ends the turn here: blanks or empty lines are a question.
  if (text.empty()) return;

  const std::string Answer = AskQuestion(transcript);
  PostToView(wb, [Answer](IWorkbenchView& view) {
    view.AddLogLine("Answer: " + Answer);
    view.AppendToConversation("ChatGPT: " + Answer + "\r\n");
    view.ScrollLogToEnd();
  });
}

std::string TChatter40::AskQuestion(const std::string& Question) {
  const TWorkbench& wb = *FWorkbench;
  EnsureSystemMessage();
  AddMessage("user", Question);

  // The model name is read each time it is needed, so a change in the window applies at
  // once; routing looks at it as stored, a name with a blank is not one of the five.
  if (!IsGpt5Model(wb.State->Request_Model2())) {
    return AskChatCompletions(*this, wb, wb.State->Request_Model2(), TChatPath::Direct);
  }
  const std::string body = BuildResponsesBodyFromMessages(
      wb.State->Request_Model2(), MessagesJson(MAX_HISTORY), false, MAX_OUT_FOR_5);
  const std::uint32_t t0 = wb.TickCount();
  try {
    const std::string respText = SendResponsesNonStream(wb.State->CApiKeyVar2(), body);
    const std::uint32_t elapsed = wb.TicksSince(t0);
    // A reply without text is an answer too, and is recorded as one.
    std::string result = AnswerOrPlaceholder(respText);
    AddMessage("assistant", result);
    LogChatLine(wb, elapsed, "[CHAT] via /responses model=" + wb.State->Request_Model2());
    return result;
  } catch (...) {
    const std::uint32_t elapsed = wb.TicksSince(t0);
    LogChatLine(wb, elapsed, "[CHAT-EXC] /responses " + CurrentErrorMessage());
  }
  return AskChatCompletions(*this, wb, FALLBACK_MODEL, TChatPath::Fallback);
}
