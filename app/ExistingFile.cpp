/*
 * Tests whether a path names something present that is not a folder, without throwing.
 */
#include "app/ExistingFile.h"

#include <system_error>

bool IsExistingFile(const std::filesystem::path& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(path, ignored) &&
         !std::filesystem::is_directory(path, ignored);
}
