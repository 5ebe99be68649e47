#pragma once
// Takes the answer text out of a successful Responses API reply: the top-level
// "output_text" when there is one, else the "output_text" items of "output" and every
// "output_text" or "refusal" part found anywhere in the reply. Lines are trimmed, joined
// by CR LF, and the whole is trimmed; "" when the reply holds no text.

#include <string>

#include "platform/Json.h"

std::string TakeResponsesAnswer(const JsonValue& Reply);
