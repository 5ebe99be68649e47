#pragma once
// OLE2 compound files, the container of .xls workbooks: one stream read where it lies, and
// every stream and storage read and written back whole.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

struct CompoundEntry {
  std::string name;  // UTF-8
  bool isStorage = false;
  std::string data;  // a stream's bytes
  std::array<uint8_t, 16> classId{};  // a storage's CLSID
  std::vector<CompoundEntry> children;  // a storage's streams and storages

  const CompoundEntry* Child(std::string_view childName) const;
  CompoundEntry* Child(std::string_view childName);
};

bool IsCompoundFile(std::string_view bytes);

// A compound file opened over bytes that the caller keeps alive and unchanged as long as
// this object. Raises EWorkbookError for a damaged container.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view bytes);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // The position among the top-level entries of the first one named `name` (compared
  // without regard to ASCII case), when it is a stream.
  std::optional<std::size_t> FindStream(std::string_view name) const;
  bool HasEntry(std::string_view name) const;
  // The bytes of a top-level stream, valid as long as this object; read in place when the
  // stream's sectors follow one another, which is how writers lay out large streams.
  std::string_view Stream(std::size_t topLevelIndex);
  // Every stream and storage, read whole; the top-level entry `leftOut`, when given, keeps
  // no data (it is about to be replaced).
  CompoundEntry Tree(std::optional<std::size_t> leftOut = std::nullopt) const;

 private:
  struct Handles;
  std::unique_ptr<Handles> F;
};

// The root storage of a compound file, read whole. Raises EWorkbookError for a damaged
// container.
CompoundEntry ReadCompoundFile(std::string_view bytes);

// The bytes of a new compound file holding `root`'s streams and storages, with the content
// of the stream `replaced` (one of them) taken from `replacement` instead.
std::string WriteCompoundFile(const CompoundEntry& root, const CompoundEntry* replaced,
                              std::string_view replacement);

}  // namespace xls
