#pragma once
// The zip container of an .xlsx/.xlsm, read from memory with libzip. Every part read is
// bounded: its declared size is checked against what is left of a budget for the whole
// workbook, and reading stops at the declared size, so a zip bomb fails cleanly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct zip;

namespace xlsx {

class ZipPackage {
 public:
  // Uncompressed bytes that one workbook may read in all.
  static constexpr std::uint64_t kDefaultBudget = 512ull << 20;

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
  // beyond the budget.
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
