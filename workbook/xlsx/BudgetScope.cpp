#include "workbook/xlsx/BudgetScope.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace xlsx {

namespace {

thread_local MemoryBudget* tCurrent = nullptr;

// Each block starts with the budget it was charged to and its size, so that it is given
// back to that budget, whichever thread frees it. The header keeps the block aligned as
// malloc aligns.
struct BlockHeader {
  MemoryBudget* budget;
  std::size_t size;
};
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
static_assert(sizeof(BlockHeader) <= kHeaderSize);

void* Allocate(std::size_t size) {
  MemoryBudget* budget = tCurrent;
  const std::size_t total = size + kHeaderSize;
  if (budget && !budget->TryCharge(total)) throw TooLargeForBudget("");
  void* block = std::malloc(total);
  if (!block) {
    if (!budget) return nullptr;  // pugixml reports it as its own
    budget->Refund(total);
    throw std::bad_alloc();
  }
  *static_cast<BlockHeader*>(block) = {budget, total};
  return static_cast<char*>(block) + kHeaderSize;
}

void Deallocate(void* pointer) {
  void* block = static_cast<char*>(pointer) - kHeaderSize;
  const BlockHeader header = *static_cast<BlockHeader*>(block);
  std::free(block);
  if (header.budget) header.budget->Refund(header.size);
}

// Set while the program's statics are made, before any document can take a block from
// pugixml's default allocator that this one would then be asked to free.
const bool kInstalled = [] {
  pugi::set_memory_management_functions(Allocate, Deallocate);
  return true;
}();

}  // namespace

BudgetScope::BudgetScope(MemoryBudget& budget) : FOuter(tCurrent) {
  static_cast<void>(kInstalled);
  tCurrent = &budget;
}

BudgetScope::~BudgetScope() { tCurrent = FOuter; }

MemoryBudget* CurrentBudget() { return tCurrent; }

}  // namespace xlsx
