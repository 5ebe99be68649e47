/*
 * Builds the timed lines of a chat turn: a UTC timestamp, an error message cut to a fixed length,
 * and the line joining them with the elapsed milliseconds.
 */
#include "engine/ChatLog.h"

#include "engine/LogSink.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// Counted in UTF-16 code units, as Utf16Prefix takes it.
constexpr std::size_t ErrorMessageUnits = 160;

}  // namespace

std::string NowUtcStr() { return UtcTimestampSeconds(); }

std::string CutErrorMessage(std::string_view Message) {
  return Utf16Prefix(Message, ErrorMessageUnits);
}

void LogChatLine(const TWorkbench& Workbench, std::uint32_t ElapsedMs, const std::string& Rest) {
  LogMemo2(Workbench, "[" + NowUtcStr() + "] " + std::to_string(ElapsedMs) + " ms " + Rest);
}
