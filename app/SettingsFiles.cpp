/*
 * Finds each settings file in the executable's folder and reads or writes it through the platform
 * text helpers. Each reader first checks that the file is there and returns nothing when it is
 * not. Only the prompt file is read as raw bytes here, so that its optional byte-order mark can be
 * stripped before the bytes are made valid UTF-8.
 */
#include "app/SettingsFiles.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "app/ExistingFile.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// Binary mode keeps line ends as stored. A failed open, or a stream error during the read, raises
// EFileError naming the path.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileError("Cannot open file \"" + path.string() + "\"");
  // The extra parentheses keep this a variable definition rather than a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFileError("Cannot read file \"" + path.string() + "\"");
  return bytes;
}

}  // namespace

std::filesystem::path SettingsFilePath(const char* fileName) {
  return ExecutableDir() / fileName;
}

std::optional<std::string> ReadSettingsText(const char* fileName) {
  const std::filesystem::path path = SettingsFilePath(fileName);
  // Checked first so that a missing file gives nothing instead of an open error.
  if (!IsExistingFile(path)) return std::nullopt;
  return ReadTextFile(path);
}

void WriteApiKeyFile(const std::string& key) {
  WriteTextFile(SettingsFilePath(API_KEY_FILE), key, Bom::Without, /*ownerOnly=*/true);
}

void WriteModelFile(const std::string& model) {
  WriteTextFile(SettingsFilePath(MODEL_FILE), model, Bom::Without);
}

void WritePromptFile(const std::string& prompt) {
  WriteTextFile(SettingsFilePath(PROMPT_FILE), prompt, Bom::With);
}

std::optional<std::string> ReadPromptFile() {
  const std::filesystem::path path = SettingsFilePath(PROMPT_FILE);
  if (!IsExistingFile(path)) return std::nullopt;
  std::string bytes = ReadBytes(path);
  constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
  // Only a mark at the very start is removed; the same bytes later in the text are kept.
  if (std::string_view(bytes).starts_with(utf8Bom)) bytes.erase(0, utf8Bom.size());
  // Read as UTF-8 whatever it holds: bytes that are not UTF-8 become U+FFFD.
  return SanitizeUtf8(bytes);
}
