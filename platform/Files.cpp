#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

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

// Creates a file of a new hidden name beside `target` (into `path`), open for writing.
int CreateBeside(const fs::path& target, mode_t mode, fs::path& path) {
  const fs::path folder = FolderOf(target);
  const std::string stem = "." + target.filename().string() + ".";
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder / (stem + std::to_string(entropy()) + ".tmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) FailFile("Cannot create file", target, errno);
  }
  FailFile("Cannot create file", target, EEXIST);
}

// A file written beside its target under a name of its own, so that the target only ever
// holds its old or its complete new content. The file is removed again unless Placed()
// says that it has been moved into place.
class TempFile {
 public:
  // `ownerOnly` gives mode 0600; otherwise the file gets the mode an ordinary create gives
  // (0666 less the umask, or what a default ACL of the folder says).
  TempFile(const fs::path& target, bool ownerOnly) : FTarget(target) {
    FFd.Reset(CreateBeside(target, ownerOnly ? 0600 : 0666, FPath));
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

NewFile::NewFile(fs::path target, int fd, fs::path readPath, bool hidden)
    : FTarget(std::move(target)), FFd(fd), FReadPath(std::move(readPath)), FHidden(hidden) {}

namespace {

// An unnamed file is the way wherever it can be taken: a killed process then leaves nothing.
NewFile ChosenNewFile(const fs::path& target) {
  if (std::optional<NewFile> unnamed = NewUnnamedFile(target)) return std::move(*unnamed);
  return NewHiddenFile(target);
}

void WriteAndName(NewFile file, std::string_view bytes) {
  file.Write(bytes);
  file.Name();
}

}  // namespace

NewFile::NewFile(const fs::path& target) : NewFile(ChosenNewFile(target)) {}

NewFile::NewFile(NewFile&& other) noexcept
    : FTarget(std::move(other.FTarget)),
      FFd(std::exchange(other.FFd, -1)),
      FReadPath(std::exchange(other.FReadPath, {})),
      FHidden(other.FHidden),
      FNamed(other.FNamed) {}

NewFile::~NewFile() {
  // An unnamed file is freed when its descriptor closes.
  if (FFd >= 0) ::close(FFd);
  if (FHidden && !FReadPath.empty()) ::unlink(FReadPath.c_str());
}

void NewFile::Write(std::string_view bytes) {
  WriteAndSync(FFd, bytes, FTarget);
  if (!FHidden) return;  // the descriptor is what reaches an unnamed file
  UniqueFd fd(std::exchange(FFd, -1));
  if (const int error = fd.Close(); error != 0) FailWrite(FTarget, error);
}

void NewFile::Name() {
  if (FNamed) return;
  int error = 0;
  if (!FHidden) {
    // A link never replaces an existing name; the descriptor's name under /proc links the
    // file for anyone.
    if (::linkat(AT_FDCWD, FReadPath.c_str(), AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      FNamed = true;
      return;
    }
    error = errno;
  } else if (::renameat2(AT_FDCWD, FReadPath.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) == 0) {
    FReadPath.clear();
    FNamed = true;
    return;
  } else {
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
      // The file system cannot rename without replacing; a hard link never replaces either,
      // and the temporary name is removed afterwards.
      if (::link(FReadPath.c_str(), FTarget.c_str()) == 0) {
        ::unlink(std::exchange(FReadPath, {}).c_str());
        FNamed = true;
        return;
      }
      error = errno;
    }
  }
  if (error == EEXIST) FailExisting(FTarget);
  FailWrite(FTarget, error);
}

std::optional<NewFile> NewUnnamedFile(const fs::path& target) {
  if (::access("/proc/self/fd", F_OK) != 0) return std::nullopt;
  // No O_EXCL: that would forbid giving the file a name.
  const int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (RefusesUnnamedFiles(errno)) return std::nullopt;
    FailFile("Cannot create file", target, errno);
  }
  return NewFile(target, fd, "/proc/self/fd/" + std::to_string(fd), false);
}

NewFile NewHiddenFile(const fs::path& target) {
  fs::path path;
  const int fd = CreateBeside(target, 0666, path);
  return NewFile(target, fd, path, true);
}

bool WriteNewFileUnnamed(const fs::path& path, std::string_view bytes) {
  std::optional<NewFile> file = NewUnnamedFile(path);
  if (!file) return false;
  WriteAndName(std::move(*file), bytes);
  return true;
}

void WriteNewFileNamed(const fs::path& path, std::string_view bytes) {
  WriteAndName(NewHiddenFile(path), bytes);
}

void WriteNewFile(const fs::path& path, std::string_view bytes) { WriteAndName(NewFile(path), bytes); }

fs::path ExecutableDir() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) throw EFileError("Cannot find the program's own path: " + error.message());
  return executable.parent_path();
}
