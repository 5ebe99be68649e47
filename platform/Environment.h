#pragma once
#include <string>

// The value of an environment variable, "" when it is unset.
std::string GetEnvironmentVariable(const std::string& name);
// The root of the OpenAI API, ending in "/": https://api.openai.com/v1/, or the value of
// OPENAI_BASE_URL when that is set (a missing trailing "/" is added).
std::string ApiRoot();
