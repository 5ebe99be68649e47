#pragma once
// The three settings files that lie beside the executable. A missing file (a folder of
// that name counts as missing) is no error: the readers then return nothing. Nothing is
// trimmed: the whole text is the value.

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* API_KEY_FILE = "config.txt";
inline constexpr const char* MODEL_FILE = "config2.txt";
inline constexpr const char* PROMPT_FILE = "prompt.txt";

std::filesystem::path SettingsFilePath(const char* fileName);

// config.txt and config2.txt: a byte-order mark decides the encoding; without one, valid
// UTF-8 is UTF-8 and anything else is in the legacy code page.
std::optional<std::string> ReadSettingsText(const char* fileName);

// config.txt holds the API key: it is written readable by its owner alone.
void WriteApiKeyFile(const std::string& key);
void WriteModelFile(const std::string& model);

// prompt.txt: UTF-8 after a byte-order mark, which the reader skips.
void WritePromptFile(const std::string& prompt);
std::optional<std::string> ReadPromptFile();
