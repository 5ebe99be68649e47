#pragma once
// Whole-file reading and writing that never leaves half a file, and where the program's
// own files lie.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reads a whole file as text: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark decides the
// encoding (the mark is dropped); without one, valid UTF-8 is taken as UTF-8 and anything
// else is decoded from LegacyCodePage(). A missing or unreadable file raises EFileError,
// text that cannot be decoded EEncodingError.
std::string ReadTextFile(const std::filesystem::path& path);

enum class Bom { Without, With };

// Writes UTF-8 text, atomically: a temporary file in the same folder is written, flushed
// and renamed over the target, so a crash never leaves half a file. `ownerOnly` creates it
// readable and writable by its owner alone (for files that hold secrets); otherwise it gets
// the mode an ordinary create gives, whatever the mode of the file it replaces. Raises
// EFileError.
void WriteTextFile(const std::filesystem::path& path, std::string_view utf8, Bom bom,
                   bool ownerOnly = false);
// Writes text converted to LegacyCodePage(), replacing any file of that name.
void WriteLegacyTextFile(const std::filesystem::path& path, std::string_view utf8);

// A file that must not exist yet, made in its target's folder and given its name only when
// Name() says so: until then it can be written and read back, and neither a failure nor a
// killed process leaves a file of that name. It is an unnamed file where the file system
// has them (read back through /proc); elsewhere a hidden temporary file beside the target
// (".<name>.<number>.tmp"), which a killed process may leave. A file that goes out of scope
// before it is named is removed. Raises EFileError.
class NewFile {
 public:
  explicit NewFile(const std::filesystem::path& target);
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Writes the bytes (once) and flushes them to the disk.
  void Write(std::string_view bytes);
  // A path that reads the file's bytes before it has its name, while this object lives.
  const std::filesystem::path& ReadPath() const noexcept { return FReadPath; }
  // Gives the file its name. The name never replaces anything: an existing target raises
  // EFileError and stays untouched, and the file is removed.
  void Name();

 private:
  friend std::optional<NewFile> NewUnnamedFile(const std::filesystem::path& target);
  friend NewFile NewHiddenFile(const std::filesystem::path& target);
  NewFile(std::filesystem::path target, int fd, std::filesystem::path readPath, bool hidden);

  std::filesystem::path FTarget;
  int FFd = -1;
  std::filesystem::path FReadPath;
  bool FHidden = false;  // FReadPath is the hidden temporary file's name
  bool FNamed = false;
};

// Writes a file that must not exist yet as a NewFile that is named once it is whole and on
// the disk.
void WriteNewFile(const std::filesystem::path& path, std::string_view bytes);

// The folder of the running executable.
std::filesystem::path ExecutableDir();
