#pragma once
// The ranges that formulas name by a word: the workbook's defined names that stand for one
// reference of a fixed place ("Scores" for Class!$A$2:$D$11), and the tables of one sheet,
// whole, by their rows ("Marks", "Marks[#All]", "Marks[#Data]", "Marks[#Headers]",
// "Marks[#Totals]", "Marks[[#Headers],[#Data]]", "Marks[[#Data],[#Totals]]") or by a run of
// their columns ("Marks[[No]:[Score]]", "Marks[[#All],[No]:[Score]]").

#include <pugixml.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/CellRef.h"
#include "workbook/xlsx/FormulaRefs.h"

namespace xlsx {

class ZipPackage;

class NamedRanges {
 public:
  // The names under `definedNames` (`tabs` names the sheets by position, as localSheetId
  // counts them) and the tables that the relationships of the sheet part `sheetPart`, named
  // `sheetName`, lead to; `current` holds the parts rewritten before.
  NamedRanges(pugi::xml_node definedNames, const std::vector<std::string>& tabs, ZipPackage& package,
              const std::string& sheetPart, std::string_view sheetName,
              const std::map<std::string, std::string>& current);

  // What `text` (the whole of an argument) names in a formula of the sheet `ownSheet`
  // (empty for a defined name's own formula): a sheet's own name before the workbook's.
  std::optional<SoleRef> Find(std::string_view text, std::string_view ownSheet) const;

  // The formula of the defined name `text` (written as in Find) names.
  std::optional<std::string> FormulaOf(std::string_view text, std::string_view ownSheet) const;

  // The whole of the table of this sheet that `text` ("Marks[...]") takes a part of, when
  // the part may be one Find cannot read.
  std::optional<SoleRef> TableAround(std::string_view text) const;

  // Whether `text`, written as in Find, names a defined name of one reference with parts
  // counted from the cell that uses it, whose cells may then lie on `sheet`: its reference
  // names that sheet, or names none and the use may stand there.
  bool RelativeNameMayLieOn(std::string_view text, std::string_view ownSheet, std::string_view sheet) const;

 private:
  struct Name {
    std::string name;
    std::optional<std::size_t> tab;
    std::string text;
  };
  struct Table {
    std::string name;
    CellArea area;
    int headerRows = 1, totalsRows = 0;
    std::vector<std::string> columns;
  };

  std::optional<SoleRef> FindTable(std::string_view name, std::string_view item) const;
  SoleRef TableRef(const CellArea& area) const;
  // The part of `table` that a structured reference's `item` ("[#Data]", "[[#All],[A]:[B]]")
  // takes; "" is its data.
  static std::optional<CellArea> TablePart(const Table& table, std::string_view item);
  // The defined name `text` ("Scores", "'Class 2'!Scores") means in a formula of `ownSheet`:
  // a sheet's own name before the workbook's.
  const Name* NameIn(std::string_view text, std::string_view ownSheet) const;
  const Name* FindName(std::string_view qualifier, std::string_view word, std::string_view ownSheet) const;
  std::optional<std::size_t> TabOf(std::string_view sheet) const;

  std::vector<std::string> FTabs;
  std::vector<Name> FNames;
  std::string FTableSheet;
  std::vector<Table> FTables;
};

}  // namespace xlsx
