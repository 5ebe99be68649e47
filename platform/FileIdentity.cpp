/*
 * Tells files apart by device and inode, so that a path is unlinked only while it still names the
 * recorded file.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool RemoveIfStillThere(const std::filesystem::path& path, const FileIdentity& file) {
  // A vanished path gives nullopt, which equals no identity, so nothing is unlinked.
  return IdentityOf(path) == file && ::unlink(path.c_str()) == 0;
}
