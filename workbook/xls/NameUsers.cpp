/*
 * Collects, for each defined name, the uses that reach it: cell ranges and chart series from
 * substreams, and the other names whose formulas refer to it. AddName and AddSubstream fill the
 * tables and Of then follows the name-to-name links, so Of sees only what was added before it.
 * Formulas number names from 1 and the tables from 0; a number outside the table is ignored.
 */
#include "workbook/xls/NameUsers.h"

#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaSpans.h"

namespace xls {
namespace {

// A use that has no cell of its own.
const UsingCells kNoCell{CellRange{}, false};

}  // namespace

NameUsers::NameUsers(std::size_t names, std::function<bool(uint16_t ixti)> ownBook)
    : FOwnBook(std::move(ownBook)), FDirect(names), FUsedByNames(names) {}

void NameUsers::AddName(std::size_t index, std::string_view body) {
  constexpr uint16_t kBuiltIn = 0x0020;
  // A built-in name gets one cellless use of its own, even when no formula refers to it.
  if (Get16(body, 0) & kBuiltIn) FDirect[index].push_back(kNoCell);
  for (const TokenSpan& span : FormulaSpans(rt::kName, body)) {
    const std::string_view rgce = body.substr(span.at, span.size);
    // Only ever turns on: one dependent name is enough for the whole workbook.
    FAnyDependsOnUser = FAnyDependsOnUser || HasRelativeReferences(rgce) || HasTwoDReferences(rgce);
    for (uint32_t used : NamesUsed(rgce, FOwnBook))
      if (used >= 1 && used <= FUsedByNames.size()) FUsedByNames[used - 1].push_back(index);
  }
}

void NameUsers::AddSubstream(std::string_view substream, bool changedSheet) {
  ForEachFormulaRecord(substream, [&](uint16_t type, std::string_view body, const std::vector<CellRange>& cells) {
    std::vector<UsingCells> users;
    for (const CellRange& range : cells) users.push_back({range, changedSheet});
    // A chart series record adds a cellless use next to any cells the record covers.
    if (type == rt::kBrai) users.push_back(kNoCell);
    for (const TokenSpan& span : FormulaSpans(type, body)) Add(body.substr(span.at, span.size), users);
  });
}

void NameUsers::Add(std::string_view rgce, const std::vector<UsingCells>& users) {
  for (uint32_t used : NamesUsed(rgce, FOwnBook))
    if (used >= 1 && used <= FDirect.size())
      FDirect[used - 1].insert(FDirect[used - 1].end(), users.begin(), users.end());
}

std::vector<UsingCells> NameUsers::Of(std::size_t index) const {
  std::vector<UsingCells> users;
  std::vector<bool> seen(FDirect.size(), false);
  // A depth-first walk over the names that use this one; `seen` stops cycles and repeats, so each
  // name's direct uses are added once even when several paths reach it.
  std::vector<std::size_t> pending{index};
  seen[index] = true;
  while (!pending.empty()) {
    const std::size_t name = pending.back();
    pending.pop_back();
    users.insert(users.end(), FDirect[name].begin(), FDirect[name].end());
    for (std::size_t user : FUsedByNames[name])
      if (!seen[user]) {
        seen[user] = true;
        pending.push_back(user);
      }
  }
  return users;
}

}  // namespace xls
