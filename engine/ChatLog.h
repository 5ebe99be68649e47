#pragma once
// The timed lines of a chat turn: "[<UTC time to the second>] <elapsed> ms <what happened>",
// made on the worker when the request is over and posted to the log box.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Workbench.h"

// The current time in UTC, "2025-03-01T14:25:09Z".
std::string NowUtcStr();

// An error message as a chat line shows it: its first 160 UTF-16 code units, line breaks
// kept, never a character cut in two.
std::string CutErrorMessage(std::string_view Message);

// Posts "[<NowUtcStr>] <ElapsedMs> ms <Rest>", with the time taken now.
void LogChatLine(const TWorkbench& Workbench, std::uint32_t ElapsedMs, const std::string& Rest);
