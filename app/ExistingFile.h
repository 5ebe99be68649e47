#pragma once
#include <filesystem>

// Whether `path` names a file that is there to be read: anything but a folder, following
// symbolic links. An empty path names none.
bool IsExistingFile(const std::filesystem::path& path);
