#pragma once
// OLE2 compound files (the container of .xls workbooks) read whole into memory and written
// back, with every stream and storage kept.

#include <array>
#include <cstdint>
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

// The root storage of a compound file. Raises EWorkbookError for a damaged container.
CompoundEntry ReadCompoundFile(std::string_view bytes);

// The bytes of a new compound file holding `root`'s streams and storages, with the content
// of the stream `replaced` (one of them) taken from `replacement` instead.
std::string WriteCompoundFile(const CompoundEntry& root, const CompoundEntry* replaced,
                              std::string_view replacement);

}  // namespace xls
