/*
 * Reads environment variables, an unset one as empty, and derives the API root from one of them.
 */
#include "platform/Environment.h"

#include <cstdlib>

std::string GetEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

std::string ApiRoot() {
  std::string root = GetEnvironmentVariable("OPENAI_BASE_URL");
  // A variable set to an empty value also gets the default root.
  if (root.empty()) return "https://api.openai.com/v1/";
  if (root.back() != '/') root += '/';
  return root;
}
