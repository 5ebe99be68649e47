#pragma once
// Which cells use each defined name of the workbook: the relative parts of a name's
// references count from the cell that uses it, so they can change only as those cells allow.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "workbook/xls/FormulaRefs.h"

namespace xls {

class NameUsers {
 public:
  // For a workbook of `names` NAME records; `ownBook(ixti)` says whether an EXTERNSHEET entry
  // is this workbook.
  NameUsers(std::size_t names, std::function<bool(uint16_t ixti)> ownBook);

  // The uses in the NAME record `index` (0-based among them): the names its formula refers to
  // are used wherever it is. A built-in name (print area, print titles, ...) is used with no
  // cell of its own.
  void AddName(std::size_t index, std::string_view body);
  // The uses in the formulas, conditional formats and validations of one substream (a sheet,
  // with its embedded charts), which is the changed sheet when `changedSheet`. A chart series
  // is a use with no cell of its own.
  void AddSubstream(std::string_view substream, bool changedSheet);

  // The cells that use the name `index`, directly or through other names. A use with no cell
  // of its own counts from A1 of a sheet whose cells stay.
  std::vector<UsingCells> Of(std::size_t index) const;
  // Whether the formula of a name added so far depends on the cell using it (a relative part,
  // or a reference to the sheet of that cell): only then do its users matter.
  bool AnyDependsOnUser() const { return FAnyDependsOnUser; }

 private:
  void Add(std::string_view rgce, const std::vector<UsingCells>& users);

  std::function<bool(uint16_t)> FOwnBook;
  bool FAnyDependsOnUser = false;
  std::vector<std::vector<UsingCells>> FDirect;       // by name
  std::vector<std::vector<std::size_t>> FUsedByNames;  // by name: the names whose formulas use it
};

}  // namespace xls
