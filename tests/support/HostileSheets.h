#pragma once
// Workbooks whose one sheet has a hostile shape, written at run time as a small deflated
// zip: a part of gigabytes is streamed into the archive and never lies in memory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A piece of a part's text: `text` written `times` times over.
struct RepeatedText {
  std::string text;
  std::uint64_t times = 1;
};
using StreamedPart = std::vector<RepeatedText>;

// Writes a zip archive of the parts (name, pieces), each deflated while it is streamed.
// Raises std::runtime_error when the file cannot be written.
void WriteStreamedZip(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, StreamedPart>>& parts);

enum class HostileShape {
  // A comment of `size` bytes after the sheet's rows.
  CommentAfterRows,
  // The same, in a sheet whose document type declaration makes it be parsed whole.
  CommentWithDoctype,
  // One cell whose inline text is `size` bytes long.
  LongCellText,
  // `size` empty cells, ten a row, neither rows nor cells stating their position: the
  // sheet is parsed whole and given every position.
  CellsWithoutPositions,
  // `size` empty elements with an attribute each in the sheet's extLst, after the rows.
  ExtensionsAfterRows,
  // `size` merged ranges.
  MergedRanges,
  // Four more sheets whose formulas refer to Sheet1 (an insert there rewrites them), each
  // with a comment of `size` bytes.
  RewrittenSheetsWithComments,
  // A number format whose code is `size` bytes long.
  LongFormatCode,
  // A comment of `size` bytes in the workbook part, in [Content_Types].xml, in the
  // workbook's relationships.
  CommentInWorkbookPart,
  CommentInContentTypes,
  CommentInRelationships,
  // `size` empty shared strings.
  EmptySharedStrings,
  // A1 holds <v>5</v> followed by `size` empty elements; B1 and A2 hold 6 and 7.
  ElementsAfterAValue,
};

const char* ShapeName(HostileShape shape);

// Writes a workbook of one sheet "Sheet1" of that shape (and the sheets the shape adds).
// Its first row holds the number 1 in A1 (when the shape leaves room for it).
void WriteHostileWorkbook(const std::filesystem::path& path, HostileShape shape, std::uint64_t size);
