#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/LegacyCodePage.h"
#include "platform/NewFileWays.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FailFile(const char* action, const fs::path& path, int error) {
  throw EFileError(std::string(action) + " \"" + path.string() + "\": " +
                   std::generic_category().message(error));
}

// A file descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : FFd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const noexcept { return FFd; }
  void Reset(int fd) noexcept {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }
  // Closes now, returning 0 or the errno of a failed close (which may report a lost write).
  int Close() noexcept {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int FFd;
};

std::string ReadAllBytes(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) FailFile("Cannot open file", path, errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      FailFile("Cannot read file", path, errno);
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

std::string DecodeText(std::string_view bytes) {
  struct ByteOrderMark {
    std::string_view bytes;
    const char* charset;
  };
  static constexpr ByteOrderMark kMarks[] = {
      {"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
  for (const ByteOrderMark& mark : kMarks) {
    if (bytes.starts_with(mark.bytes)) {
      return DecodeToUtf8(bytes.substr(mark.bytes.size()), mark.charset);
    }
  }
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeToUtf8(bytes, LegacyCodePage());
}

fs::path FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

[[noreturn]] void FailWrite(const fs::path& target, int error) {
  FailFile("Cannot write file", target, error);
}

[[noreturn]] void FailExisting(const fs::path& target) {
  throw EFileError("File already exists: " + target.string());
}

// Where the file system has no unnamed files: a kernel older than 3.11 reads O_TMPFILE as
// a directory open (EISDIR), a file system without them says EOPNOTSUPP, some say EINVAL.
bool RefusesUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Writes all the bytes to `fd` and flushes them to the disk.
void WriteAndSync(int fd, std::string_view bytes, const fs::path& target) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      FailWrite(target, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  if (::fsync(fd) != 0) FailWrite(target, errno);
}

// A file written beside its target under a name of its own, so that the target only ever
// holds its old or its complete new content. The file is removed again unless Placed()
// says that it has been moved into place.
class TempFile {
 public:
  // `ownerOnly` gives mode 0600; otherwise the file gets the mode an ordinary create gives
  // (0666 less the umask, or what a default ACL of the folder says).
  TempFile(const fs::path& target, bool ownerOnly) : FTarget(target) {
    const fs::path folder = FolderOf(target);
    const std::string stem = "." + target.filename().string() + ".";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
      FPath = folder / (stem + std::to_string(entropy()) + ".tmp");
      const int fd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            ownerOnly ? 0600 : 0666);
      if (fd >= 0) {
        FFd.Reset(fd);
        break;
      }
      if (errno != EEXIST) FailFile("Cannot create file", FTarget, errno);
    }
    if (FFd.Get() < 0) FailFile("Cannot create file", FTarget, EEXIST);
    // The umask may have taken bits that a secret's owner needs; set exactly 0600.
    if (ownerOnly && ::fchmod(FFd.Get(), 0600) != 0) {
      const int error = errno;
      ::unlink(FPath.c_str());  // no destructor runs for a constructor that throws
      Fail(error);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!FPlaced) ::unlink(FPath.c_str());
  }

  const fs::path& Path() const noexcept { return FPath; }

  // Writes all the bytes, flushes them to the disk and closes the file.
  void WriteAndClose(std::string_view bytes) {
    WriteAndSync(FFd.Get(), bytes, FTarget);
    if (const int error = FFd.Close(); error != 0) Fail(error);
  }

  void Placed() noexcept { FPlaced = true; }

  [[noreturn]] void Fail(int error) const { FailWrite(FTarget, error); }

 private:
  fs::path FTarget;
  fs::path FPath;
  UniqueFd FFd;
  bool FPlaced = false;
};

void WriteBytesReplacing(const fs::path& path, std::string_view bytes, bool ownerOnly) {
  TempFile temp(path, ownerOnly);
  temp.WriteAndClose(bytes);
  if (std::rename(temp.Path().c_str(), path.c_str()) != 0) temp.Fail(errno);
  temp.Placed();
}

}  // namespace

std::string ReadTextFile(const fs::path& path) {
  const std::string bytes = ReadAllBytes(path);
  try {
    return DecodeText(bytes);
  } catch (const EEncodingError& error) {
    throw EEncodingError("Cannot read file \"" + path.string() + "\": " + error.Message());
  }
}

void WriteTextFile(const fs::path& path, std::string_view utf8, Bom bom, bool ownerOnly) {
  if (bom == Bom::Without) return WriteBytesReplacing(path, utf8, ownerOnly);
  std::string bytes = "\xEF\xBB\xBF";
  bytes += utf8;
  WriteBytesReplacing(path, bytes, ownerOnly);
}

void WriteLegacyTextFile(const fs::path& path, std::string_view utf8) {
  WriteBytesReplacing(path, EncodeFromUtf8(utf8, LegacyCodePage()), false);
}

bool WriteNewFileUnnamed(const fs::path& path, std::string_view bytes) {
  // No O_EXCL: that would forbid giving the file a name.
  UniqueFd fd(::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.Get() < 0) {
    if (RefusesUnnamedFiles(errno)) return false;
    FailFile("Cannot create file", path, errno);
  }
  WriteAndSync(fd.Get(), bytes, path);
  // A link never replaces an existing name. The descriptor's name under /proc links the
  // file for anyone; without /proc only a process privileged for it links the descriptor.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  const int error = errno;
  if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    // The file that cannot be named is freed when its descriptor closes.
    return ::linkat(fd.Get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
  }
  if (error == EEXIST) FailExisting(path);
  FailWrite(path, error);
}

void WriteNewFileNamed(const fs::path& path, std::string_view bytes) {
  TempFile temp(path, false);
  temp.WriteAndClose(bytes);
  if (::renameat2(AT_FDCWD, temp.Path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp.Placed();
    return;
  }
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // The file system cannot rename without replacing; a hard link never replaces either,
    // and the temporary name is removed afterwards.
    if (::link(temp.Path().c_str(), path.c_str()) == 0) return;
    error = errno;
  }
  if (error == EEXIST) FailExisting(path);
  temp.Fail(error);
}

// An unnamed file gets its name only once it is whole, so a process killed while writing
// leaves nothing; the named temporary file is the way where unnamed files are refused.
void WriteNewFile(const fs::path& path, std::string_view bytes) {
  if (!WriteNewFileUnnamed(path, bytes)) WriteNewFileNamed(path, bytes);
}

fs::path ExecutableDir() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) throw EFileError("Cannot find the program's own path: " + error.message());
  return executable.parent_path();
}
