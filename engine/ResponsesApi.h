#pragma once
// The engine's own requests to the OpenAI Responses API (POST <root>responses), sent on the
// platform HTTP client beside the OpenAI API client, and the taking of the answer text out
// of the reply.

#include <cstdint>
#include <string>
#include <string_view>

// The routing rule: true exactly for "gpt-5", "gpt-5-mini", "gpt-5-nano", "o3" and
// "o4-mini", ASCII case folded, not trimmed.
bool IsGpt5Model(std::string_view Model);

// Turns the engine's message array ([{"role":..,"content":..}, ...]) into the "input"
// array of the Responses API. Raises Exception "Invalid MessagesJson for Responses API"
// when the text is not a JSON array.
std::string MessagesJsonToResponsesInput(std::string_view MessagesJson);

// The request body, on one line:
// {  "model": "<model>",  "input": [...],  "max_output_tokens": <n>,  "stream": false}
std::string BuildResponsesBodyFromMessages(std::string_view Model,
                                           std::string_view MessagesArrayJson, bool Stream,
                                           std::int32_t MaxOut);

// Sends one non-streamed request and returns the answer text ("" when the reply holds
// none, after writing a debug dump of the reply beside the executable). Raises Exception
// for a status other than 200 or a 200 reply that is not a JSON object, and passes
// transport and file errors through.
std::string SendResponsesNonStream(const std::string& ApiKey, const std::string& BodyJson);
