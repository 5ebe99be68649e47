#pragma once
// The chat turn of the engine objects (TChatter::Run3, TChatter::DoChat3 and
// TChatter40::AskQuestion, declared in engine/Chatter.h) and its constants.

#include <cstdint>

// "max_output_tokens" of the chat's Responses API request, and the token limit of its
// Chat Completions requests.
inline constexpr std::int32_t MAX_OUT_FOR_5 = 2048;
// Where a chat turn goes when the Responses API fails.
inline constexpr const char* FALLBACK_MODEL = "gpt-4o";
