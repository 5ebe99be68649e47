#pragma once
// What reading one workbook may take of the memory: every copy of a part's text, tree,
// index and scratch the reader holds is charged before it is made, so a hostile workbook is
// refused before it takes the memory, not after.

#include <cstdint>
#include <string>

namespace xlsx {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : FLeft(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Takes `bytes`; raises EWorkbookError saying that `partName` is too large when less is left.
  void Charge(std::uint64_t bytes, const std::string& partName);
  // Gives back what was charged for memory that is freed.
  void Refund(std::uint64_t bytes) { FLeft += bytes; }
  std::uint64_t Left() const { return FLeft; }

 private:
  std::uint64_t FLeft;
};

// A charge for memory held while it lives: given back when it goes.
class TransientCharge {
 public:
  TransientCharge(MemoryBudget& budget, std::uint64_t bytes, const std::string& partName)
      : FBudget(budget), FBytes(bytes) {
    FBudget.Charge(bytes, partName);
  }
  TransientCharge(const TransientCharge&) = delete;
  TransientCharge& operator=(const TransientCharge&) = delete;
  ~TransientCharge() { FBudget.Refund(FBytes); }

 private:
  MemoryBudget& FBudget;
  std::uint64_t FBytes;
};

}  // namespace xlsx
