#pragma once
// What reading one workbook may take of the memory: every copy of a part's text, tree,
// index and scratch the reader holds is charged before it is made, so a hostile workbook is
// refused before it takes the memory, not after.
//
// A pool is the memory that may be taken; an account draws on a pool for one workbook and
// gives back what it still holds when it goes, so that workbooks read one after another
// (an export and the check of its copy) share one pool without leaving charges behind.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "workbook/Workbook.h"

namespace xlsx {

class MemoryBudget {
 public:
  // A pool of `bytes`.
  explicit MemoryBudget(std::uint64_t bytes) : FLeft(bytes), FLowest(bytes) {}
  // An account drawing on `pool`.
  explicit MemoryBudget(std::shared_ptr<MemoryBudget> pool) : FPool(std::move(pool)) {}
  ~MemoryBudget();
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Takes `bytes`; raises EWorkbookError saying that `partName` is too large when less is left.
  void Charge(std::uint64_t bytes, const std::string& partName);
  // Takes `bytes` when that much is left; false otherwise.
  bool TryCharge(std::uint64_t bytes);
  // Gives back what was charged for memory that is freed.
  void Refund(std::uint64_t bytes);
  std::uint64_t Left() const { return FPool ? FPool->Left() : FLeft.load(std::memory_order_relaxed); }
  // The least that was ever left: what was taken at the peak, read against Left() before it.
  std::uint64_t LowestLeft() const {
    return FPool ? FPool->LowestLeft() : FLowest.load(std::memory_order_relaxed);
  }

  // The pool an account draws on (null for a pool).
  std::shared_ptr<MemoryBudget> Pool() const { return FPool; }

 private:
  std::shared_ptr<MemoryBudget> FPool;  // null for a pool
  std::atomic<std::uint64_t> FLeft{0};  // a pool's
  std::atomic<std::uint64_t> FLowest{0};  // a pool's
  std::atomic<std::uint64_t> FHeld{0};  // an account's
};

// The error of a workbook that its budget cannot give the memory for: `partName` names
// the part being read, or is empty when the memory is not a part's.
EWorkbookError TooLargeForBudget(const std::string& partName);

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

// A charge that grows with what it stands for (a text as it is filled) and is given back
// when it goes, unless it is released to the one who keeps the memory.
class HeldCharge {
 public:
  HeldCharge(MemoryBudget& budget, std::string partName) : FBudget(budget), FPartName(std::move(partName)) {}
  HeldCharge(const HeldCharge&) = delete;
  HeldCharge& operator=(const HeldCharge&) = delete;
  ~HeldCharge() { FBudget.Refund(FBytes); }

  // Charges up to `bytes` in all.
  void GrowTo(std::uint64_t bytes) {
    if (bytes <= FBytes) return;
    FBudget.Charge(bytes - FBytes, FPartName);
    FBytes = bytes;
  }
  void Add(std::uint64_t bytes) { GrowTo(FBytes + bytes); }
  // What it holds, no longer given back when it goes.
  std::uint64_t Release() { return std::exchange(FBytes, 0); }

 private:
  MemoryBudget& FBudget;
  std::string FPartName;
  std::uint64_t FBytes = 0;
};

}  // namespace xlsx
