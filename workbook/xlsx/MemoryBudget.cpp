/*
 * Charges and refunds memory in one of two ways. A pool keeps its own count of bytes left and the
 * lowest count ever reached. An account passes each charge on to its pool and counts what it
 * holds, so its destructor can refund all of that at once.
 */
#include "workbook/xlsx/MemoryBudget.h"

namespace xlsx {

MemoryBudget::~MemoryBudget() {
  // An account hands back whatever its charges still hold; a pool has no pool and refunds nothing.
  if (FPool) FPool->Refund(FHeld.load(std::memory_order_relaxed));
}

EWorkbookError TooLargeForBudget(const std::string& partName) {
  return EWorkbookError((partName.empty() ? std::string("The workbook") : "The workbook part " + partName) +
                        " is too large: reading it would take more memory than a workbook may have");
}

void MemoryBudget::Charge(std::uint64_t bytes, const std::string& partName) {
  if (!TryCharge(bytes)) throw TooLargeForBudget(partName);
}

bool MemoryBudget::TryCharge(std::uint64_t bytes) {
  if (FPool) {
    // The account counts a charge as held only after the pool has granted it, so a refused charge
    // leaves both counts unchanged.
    if (!FPool->TryCharge(bytes)) return false;
    FHeld.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }
  // The compare-exchange loop keeps concurrent charges from taking more than is left; a failed
  // exchange reloads `left` and checks again.
  std::uint64_t left = FLeft.load(std::memory_order_relaxed);
  do {
    if (bytes > left) return false;
  } while (!FLeft.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  // This lowers the low-water mark to what this charge left, unless another charge has already
  // lowered it further.
  std::uint64_t lowest = FLowest.load(std::memory_order_relaxed);
  while (left - bytes < lowest && !FLowest.compare_exchange_weak(lowest, left - bytes, std::memory_order_relaxed)) {
  }
  return true;
}

void MemoryBudget::Refund(std::uint64_t bytes) {
  if (FPool) {
    FHeld.fetch_sub(bytes, std::memory_order_relaxed);
    FPool->Refund(bytes);
    return;
  }
  FLeft.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace xlsx
