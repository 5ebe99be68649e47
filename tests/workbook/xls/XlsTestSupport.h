#pragma once
// Helpers of the .xls tests: their own workbooks, workbooks changed at the record level,
// and the independent reader (xlrd) run on a file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"
#include "workbook/xls/BiffRecords.h"

namespace xlstest {

// Workbooks of these tests only (data/README.md says how they were made).
std::filesystem::path TestData(const std::string& name);

// The Workbook stream of an .xls file.
std::string WorkbookStream(const std::filesystem::path& path);
// Writes a copy of `source` whose Workbook stream `edit` changed.
void WriteWithStream(const std::filesystem::path& source, const std::filesystem::path& target,
                     const std::function<void(std::string&)>& edit);
// Record bytes (header included).
std::string RecordBytes(uint16_t type, const std::string& body);
// Inserts records just before the EOF of substream `substream` (0: the globals); the stream
// positions that BOUNDSHEET, INDEX and EXTSST records hold follow the bytes after them.
void InsertRecords(std::string& stream, std::size_t substream, const std::string& records);
// Adds an EXTERNSHEET entry for the sheet with tab `tab`, in the book that the first entry
// names (the workbook itself, in these tests' workbooks), and returns its index, by which 3D
// references name the sheet; with `lastTab`, the run of sheets from `tab` to it.
uint16_t AddExternSheetEntry(std::string& stream, int tab, int lastTab = -1);
// A FORMULA record at (row, col), 0-based, with a cached 0 and the given tokens.
std::string FormulaRecord(int row, int col, const std::string& tokens);
// A NAME record: its flags (0x0020 built-in, 0x0001 hidden), its name in 8-bit characters
// (a built-in name is one code: "\x0D" the filter range), the sheet it belongs to (its tab
// + 1; 0 the workbook) and its formula's tokens.
std::string NameRecord(uint16_t flags, const std::string& name, int tab, const std::string& tokens);
// Puts `records` (record bytes, the first as long as the record it replaces) in the place of
// the first record of `type` in substream `substream`; the stream positions follow.
void ReplaceRecord(std::string& stream, std::size_t substream, uint16_t type, const std::string& records);
// Inserts records just before the EOF of the last substream (the one-sheet fixtures' sheet).
void AppendToLastSheet(std::string& stream, const std::string& records);
// The records of one substream (0: the globals), those of embedded charts left out unless
// `nested`.
std::vector<xls::Record> SubstreamRecords(const std::string& stream, std::size_t substream,
                                          bool nested = false);

// A formula's tokens as text, for the tokens these tests use: references as "D3", "$H$1",
// "#0!E3:E12" (3D: the EXTERNSHEET entry), relative offsets of shared and conditional
// formulas as "R[0]C[-2]", "#REF!" for invalid ones, numbers, TRUE and FALSE, the operators,
// SUM and other functions as "F<number>(...)", defined names as "NAME<number>", a shared or
// array formula's cell as "EXP". Unknown tokens give "?".
std::string FormulaText(std::string_view rgce);

// The texts of the formulas of every record of `type` in a substream, embedded charts
// included, in order.
std::vector<std::string> FormulaTexts(const std::string& stream, std::size_t substream, uint16_t type);

// Checks what a Workbook stream holds about itself: each BOUNDSHEET names a BOF; each INDEX
// entry a DBCELL whose offsets lead back to a ROW record and to the first cell of each row;
// every ROW and cell lies inside its sheet's DIMENSIONS; the SST declares as many references
// as there are LABELSST cells, and each EXTSST bucket names a string's record. Returns the
// faults found, empty when there are none.
std::vector<std::string> StreamFaults(const std::string& stream);

// Every stream of a compound file but the Workbook stream, by path.
std::map<std::string, std::string> OtherStreams(const std::filesystem::path& path);

// A sheet as xlrd reads it: (row, col) 0-based -> "ctype:value" (text as is, numbers in
// Python's repr). Raises when xlrd fails; `sheetIndex` picks the sheet.
using Grid = std::map<std::pair<int, int>, std::string>;
Grid XlrdGrid(const std::filesystem::path& path, int sheetIndex);
// xlrd's merged ranges of a sheet as "rlo,rhi,clo,chi" (end exclusive), sorted.
std::vector<std::string> XlrdMerged(const std::filesystem::path& path, int sheetIndex);

// xlrd's column properties of a sheet, runs of alike columns joined, as
// "first-last width hidden outline_level; " (0-based).
std::string XlrdColumns(const std::filesystem::path& path, int sheetIndex);

// The export's steps on a copy of `source`, whose sheet `sheetIndex` (as xlrd counts) is
// the active one: with `insert`, a column's worth of cells is inserted in rows 1..RowCount
// right of `answerColumn` (1-based); answers go into every other row of the column right
// of it; the copy is saved. Then, in our reader and in xlrd, the whole sheet must be the
// source's (shifted when inserted) plus the answers, the other streams unchanged and the
// stream consistent. Returns the copy's path, in `dir`.
std::filesystem::path CheckExport(const ScratchDir& dir, const std::filesystem::path& source, int sheetIndex,
                                  int answerColumn, bool insert);
inline void CheckExport(const std::filesystem::path& source, int sheetIndex, int answerColumn, bool insert) {
  ScratchDir dir;
  CheckExport(dir, source, sheetIndex, answerColumn, insert);
}

// The insert at `col` in every used row is refused for `reason`, and a copy saved
// afterwards holds the source's Workbook stream.
void ExpectInsertRefused(const std::filesystem::path& source, int col, const std::string& reason);

}  // namespace xlstest
