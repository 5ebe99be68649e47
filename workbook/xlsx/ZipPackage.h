#pragma once
// The zip container of an .xlsx/.xlsm, read from memory with libzip. Every part read is
// bounded by a memory budget for the whole workbook, charged for the part's text while it is
// inflated; the trees parsed from it are charged as pugixml builds them (see BudgetScope). A
// zip bomb, of a few huge parts or of millions of tiny elements, fails cleanly long before
// it is inflated in full or parsed.

#include <cstdint>
#include <memory>
#include <utility>
#include <optional>
#include <string>

#include "workbook/xlsx/MemoryBudget.h"

struct zip;

namespace xlsx {

class ZipPackage {
 public:
  // Memory that reading one workbook, and exporting it with the check that reads its copy
  // back, may take in all: enough for a sheet of all 1,048,576 rows with ten cells in each
  // (a number, a shared text or a date) and their shared strings, whose export peaks at
  // 4.7 GB, within what a machine of 8 GB can give.
  static constexpr std::uint64_t kDefaultBudget = 5ull << 30;

  // Takes the whole file's bytes, charged to an account on `pool`. Raises EWorkbookError
  // when they are not a zip archive or beyond the pool.
  ZipPackage(std::shared_ptr<const std::string> bytes, std::shared_ptr<MemoryBudget> pool);
  explicit ZipPackage(std::shared_ptr<const std::string> bytes, std::uint64_t budget = kDefaultBudget)
      : ZipPackage(std::move(bytes), std::make_shared<MemoryBudget>(budget)) {}
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // The entry's exact name when the archive holds `partName` (part names compare without
  // regard to case, as the package format says).
  std::optional<std::string> EntryName(const std::string& partName) const;
  bool Has(const std::string& partName) const { return EntryName(partName).has_value(); }

  // The uncompressed bytes of a part, charged to the budget; raises EWorkbookError when it
  // is missing, broken or beyond what is left of the budget.
  std::string Read(const std::string& partName);
  std::optional<std::string> ReadIfPresent(const std::string& partName);
  // The same, with what it charged.
  struct ChargedPart {
    std::string text;
    std::uint64_t charge = 0;
  };
  ChargedPart ReadCharged(const std::string& partName);
  // Gives back what a part's text was charged once it is let go.
  void Refund(std::uint64_t bytes) { FBudget.Refund(bytes); }
  // The budget, for what a reader holds beyond a part's text and tree.
  MemoryBudget& Budget() const { return FBudget; }

  // The file's bytes as opened.
  const std::string& Bytes() const { return *FBytes; }

 private:
  // First made, last gone: everything charged to the account is gone before it.
  mutable MemoryBudget FBudget;
  std::shared_ptr<const std::string> FBytes;
  zip* FArchive = nullptr;
};

}  // namespace xlsx
