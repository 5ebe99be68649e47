#pragma once
// Whole-file reading and writing that never leaves half a file, and where the program's
// own files lie.

#include <filesystem>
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

// Writes a file that must not exist yet: the bytes go to an unnamed file in the target's
// folder, which gets its name only once it is whole and on the disk, so neither a failure
// nor a killed process leaves anything behind. Where the file system has no unnamed files,
// a temporary file in the same folder is moved into place instead (a killed process may
// then leave that hidden file). The name never replaces anything: an existing target
// raises EFileError and stays untouched.
void WriteNewFile(const std::filesystem::path& path, std::string_view bytes);

// The folder of the running executable.
std::filesystem::path ExecutableDir();
