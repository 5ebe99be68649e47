#pragma once
// Helpers of the .xlsx tests: zip archives built from or taken apart into their entries.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, contents

// Every entry, in archive order, uncompressed.
ZipEntries ReadZip(const std::filesystem::path& path);
std::string ZipEntry(const std::filesystem::path& path, const std::string& name);
// Every entry's stored (compressed) bytes, in archive order.
ZipEntries ReadZipRaw(const std::filesystem::path& path);
void WriteZip(const std::filesystem::path& path, const ZipEntries& entries);

// A minimal workbook of one sheet "Sheet1" holding `sheetData` (the inner XML of
// <sheetData>) followed by `afterSheetData`, with the given shared strings.
ZipEntries MinimalWorkbook(const std::string& sheetData, const std::string& afterSheetData = "",
                           const std::vector<std::string>& sharedStrings = {});

// A workbook whose sheet holds numbers in A1:C9, a note "note on <cell>" on each cell of
// `notes` (in its comments part, as a box of its legacy drawing, whose anchor starts one
// column right of the cell, and as a threaded comment), and hyperlinks in column A to the
// `links` targets.
ZipEntries NotesWorkbook(const std::vector<std::string>& notes, const std::vector<std::string>& links);

// Adds a worksheet of that name and XML after the others.
void AddSheet(ZipEntries& entries, const std::string& name, const std::string& xml);
// Adds a part with its content type.
void AddPart(ZipEntries& entries, const std::string& name, const std::string& contentType,
             const std::string& xml);
// Adds a relationship from `sourcePart` (its relationships part made when missing).
void AddRelationship(ZipEntries& entries, const std::string& sourcePart, const std::string& id,
                     const std::string& type, const std::string& target);
// Inserts `text` before the first `before` in the entry.
void InsertBefore(ZipEntries& entries, const std::string& entry, const std::string& before,
                  const std::string& text);

// The text the export writes into row `row`.
std::string Answer(int row);

// The export as the program runs it: insert a column of cells at `col` in rows 1 to the
// last used row when `insert`, write an answer in each row there, save to `copy`.
std::filesystem::path Export(const std::filesystem::path& source, const std::filesystem::path& copy,
                             int col, bool insert);

// The workbook that a Python script writes with openpyxl: the script saves it as `out`.
ZipEntries OpenpyxlWorkbook(const std::string& script);
