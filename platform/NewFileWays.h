#pragma once
// The two ways WriteNewFile (platform/Files.h) makes its file, each on its own, so that
// tests can take the one a file system of theirs would not choose.

#include <filesystem>
#include <string_view>

// Writes the bytes to an unnamed file in the target's folder and names it once it is
// whole. Returns false, leaving nothing, where the file system refuses unnamed files or
// the file cannot be named (no /proc and no privilege to link a descriptor).
bool WriteNewFileUnnamed(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes to a hidden temporary file beside the target and moves it into place.
void WriteNewFileNamed(const std::filesystem::path& path, std::string_view bytes);
