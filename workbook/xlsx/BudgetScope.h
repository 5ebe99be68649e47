#pragma once
// pugixml takes its memory from one allocator for the whole process: it is set, once, to
// one that charges every block to the budget current on the calling thread, so that the
// trees of a workbook's parts are charged what they take, exactly, as they are built.
// Without a current budget (another user of pugixml) memory is taken plainly.
//
// When the budget cannot give a block, the allocator raises the budget's "too large"
// error, which pugixml lets through (it documents that an allocator may throw); when the
// heap cannot, it raises std::bad_alloc.

#include "workbook/xlsx/MemoryBudget.h"

namespace xlsx {

// Makes `budget` the one charged on this thread while the scope lives. Every entry point
// that parses, builds or writes a workbook's XML opens one.
class BudgetScope {
 public:
  explicit BudgetScope(MemoryBudget& budget);
  ~BudgetScope();
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

 private:
  MemoryBudget* FOuter;
};

// The budget current on this thread, or null.
MemoryBudget* CurrentBudget();

}  // namespace xlsx
