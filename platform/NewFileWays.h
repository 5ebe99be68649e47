#pragma once
// The two ways a NewFile (platform/Files.h) is made, each on its own, so that tests can
// take the one a file system of theirs would not choose.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/Files.h"

// An unnamed file in the target's folder; nullopt, leaving nothing, where the file system
// refuses unnamed files or /proc, which reads and names it, is missing.
std::optional<NewFile> NewUnnamedFile(const std::filesystem::path& target);

// A hidden temporary file beside the target, moved into place when it is named.
NewFile NewHiddenFile(const std::filesystem::path& target);

// WriteNewFile the one way or the other; the unnamed way returns false where it cannot be
// taken.
bool WriteNewFileUnnamed(const std::filesystem::path& path, std::string_view bytes);
void WriteNewFileNamed(const std::filesystem::path& path, std::string_view bytes);
