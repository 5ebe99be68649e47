#pragma once
// Which file a name stands for, so that a file this program made can be removed again
// without removing another that has taken its name meanwhile.

#include <sys/types.h>

#include <filesystem>
#include <optional>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file `path` names itself (a symbolic link is not followed); nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Removes the name `path` when it still stands for `file`; returns whether it did.
bool RemoveIfStillThere(const std::filesystem::path& path, const FileIdentity& file);
