#pragma once
// The zip container of an .xlsx/.xlsm, read from memory with libzip. Every part read is
// bounded by a memory budget for the whole workbook, charged while the part is inflated:
// twice its bytes (the text and the parser's copy) and what the XML tree will take for each
// element and attribute it opens. A zip bomb, of a few huge parts or of millions of tiny
// elements, fails cleanly long before it is inflated in full.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct zip;

namespace xlsx {

class ZipPackage {
 public:
  // Memory that reading and parsing the parts of one workbook may take in all: room for a
  // sheet of all 1,048,576 rows with four cells in each.
  static constexpr std::uint64_t kDefaultBudget = 2ull << 30;

  // Takes the whole file's bytes. Raises EWorkbookError when they are not a zip archive.
  explicit ZipPackage(std::shared_ptr<const std::string> bytes,
                      std::uint64_t budget = kDefaultBudget);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // The entry's exact name when the archive holds `partName` (part names compare without
  // regard to case, as the package format says).
  std::optional<std::string> EntryName(const std::string& partName) const;
  bool Has(const std::string& partName) const { return EntryName(partName).has_value(); }

  // The uncompressed bytes of a part; raises EWorkbookError when it is missing, broken or
  // beyond what is left of the budget.
  std::string Read(const std::string& partName);
  std::optional<std::string> ReadIfPresent(const std::string& partName);

  // The file's bytes as opened.
  const std::string& Bytes() const { return *FBytes; }

 private:
  std::shared_ptr<const std::string> FBytes;
  zip* FArchive = nullptr;
  std::uint64_t FBudget;
};

}  // namespace xlsx
