/*
 * Builds, edits and checks .xls test workbooks at the record level. WorkbookStream and
 * WriteWithStream read and rewrite the Workbook stream inside the compound file. InsertBytes
 * splices bytes into it and moves the stream positions held by BOUNDSHEET, INDEX and EXTSST
 * records, and the record-level edits all go through it. StreamFaults cross-checks the stream's
 * internal pointers, and FormulaText turns token bytes into comparable text. CheckExport drives an
 * edit through the workbook API and compares the saved copy with its source through OpenXls,
 * through an xlrd process run on each file, and stream by stream.
 */
#include "XlsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "workbook/CheckedCopy.h"
#include "workbook/xls/ByteIo.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/FormulaSpans.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/CellRef.h"

namespace xlstest {

std::filesystem::path TestData(const std::string& name) {
  // Only joins the name onto the QV_XLS_TEST_DATA directory; whether the file exists is not
  // checked here.
  return std::filesystem::path(QV_XLS_TEST_DATA) / name;
}

std::string WorkbookStream(const std::filesystem::path& path) {
  const xls::CompoundEntry root = xls::ReadCompoundFile(ReadBytes(path));
  return root.Child("Workbook")->data;
}

void WriteWithStream(const std::filesystem::path& source, const std::filesystem::path& target,
                     const std::function<void(std::string&)>& edit) {
  const xls::CompoundEntry root = xls::ReadCompoundFile(ReadBytes(source));
  const xls::CompoundEntry* entry = root.Child("Workbook");
  std::string stream = entry->data;
  edit(stream);
  // WriteCompoundFile gets the unchanged tree plus the entry to replace and its new bytes, so
  // `root` itself is never modified.
  WriteBytes(target, xls::WriteCompoundFile(root, entry, stream));
}

std::string RecordBytes(uint16_t type, const std::string& body) {
  std::string out;
  xls::AppendRecord(out, type, body);
  return out;
}

namespace {

// Inserts `bytes` at `at`; the stream positions that BOUNDSHEET, INDEX and EXTSST records hold
// follow the bytes after them.
void InsertBytes(std::string& stream, std::size_t at, const std::string& bytes) {
  // The layout is taken before anything moves, so every record walk and every position compared
  // with `at` is in pre-insertion terms.
  const xls::StreamLayout layout = xls::SplitStream(stream);
  auto follow = [&](std::size_t field) {
    const uint32_t position = xls::Get32(stream, field);
    // A position equal to `at` moves too, because whatever record started there now starts after
    // the new bytes: with at = 1000 and 20 bytes, 1000 becomes 1020 while 999 stays.
    if (position >= at) xls::Set32(stream, field, static_cast<uint32_t>(position + bytes.size()));
  };
  for (const xls::SubstreamSpan& each : layout.substreams) {
    // Each record is a 4-byte header (16-bit type, 16-bit body length) and its body, so the next
    // record starts 4 + length bytes on.
    for (std::size_t pos = each.offset; pos < each.offset + each.length; pos += 4 + xls::Get16(stream, pos + 2)) {
      const uint16_t type = xls::Get16(stream, pos);
      const std::size_t body = pos + 4, end = body + xls::Get16(stream, pos + 2);
      if (type == xls::rt::kBoundSheet) follow(body);
      if (type == xls::rt::kIndex)
        for (std::size_t field = body + 12; field + 4 <= end; field += 4) follow(field);
      if (type == xls::rt::kExtSst)
        for (std::size_t field = body + 2; field + 8 <= end; field += 8) follow(field);
    }
  }
  // The insertion comes last, so every field above was read and updated at its old offset.
  stream.insert(at, bytes);
}

}  // namespace

void InsertRecords(std::string& stream, std::size_t substream, const std::string& records) {
  const xls::SubstreamSpan span = xls::SplitStream(stream).substreams.at(substream);
  // The last four bytes of the substream are taken as its EOF record (a header with an empty
  // body), so `records` land just before it.
  InsertBytes(stream, span.offset + span.length - 4, records);
}

uint16_t AddExternSheetEntry(std::string& stream, int tab, int lastTab) {
  const xls::SubstreamSpan globals = xls::SplitStream(stream).substreams.front();
  for (std::size_t pos = globals.offset; pos < globals.offset + globals.length; pos += 4 + xls::Get16(stream, pos + 2)) {
    if (xls::Get16(stream, pos) != xls::rt::kExternSheet) continue;
    // `size` is the body length; the body starts with the 16-bit entry count, followed by 6-byte
    // entries.
    const uint16_t size = xls::Get16(stream, pos + 2), count = xls::Get16(stream, pos + 4);
    if (count == 0) throw std::runtime_error("EXTERNSHEET without entries");
    std::string entry;
    xls::Put16(entry, xls::Get16(stream, pos + 6));  // the SUPBOOK of the first entry
    xls::Put16(entry, static_cast<uint16_t>(tab));
    // Each entry is three 16-bit values: the book index copied from the first entry, the first tab
    // and the last tab, which equals `tab` when `lastTab` is negative.
    xls::Put16(entry, static_cast<uint16_t>(lastTab < 0 ? tab : lastTab));
    // Inserting at the end of the body appends the entry. The record's length and count fields lie
    // before `at`, so InsertBytes leaves them alone and they are patched below.
    InsertBytes(stream, pos + 4 + size, entry);
    xls::Set16(stream, pos + 2, static_cast<uint16_t>(size + entry.size()));
    xls::Set16(stream, pos + 4, static_cast<uint16_t>(count + 1));
    // The old count is the new entry's 0-based index: with 3 entries the new one is entry 3 and
    // the count becomes 4.
    return count;
  }
  throw std::runtime_error("no EXTERNSHEET record");
}

std::string FormulaRecord(int row, int col, const std::string& tokens) {
  std::string body;
  // The body starts with row, column and the value 15 as 16-bit fields, then 14 zero bytes and the
  // token length, so the tokens start at byte 22 of the body.
  for (int v : {row, col, 15}) xls::Put16(body, static_cast<uint16_t>(v));
  body += std::string(14, '\0');
  xls::Put16(body, static_cast<uint16_t>(tokens.size()));
  return RecordBytes(xls::rt::kFormula, body + tokens);
}

std::string NameRecord(uint16_t flags, const std::string& name, int tab, const std::string& tokens) {
  std::string body;
  xls::Put16(body, flags);
  xls::Put8(body, 0);
  // The name length is one byte, so a name longer than 255 bytes would not fit.
  xls::Put8(body, static_cast<uint8_t>(name.size()));
  xls::Put16(body, static_cast<uint16_t>(tokens.size()));
  xls::Put16(body, 0);
  xls::Put16(body, static_cast<uint16_t>(tab));
  xls::Put32(body, 0);
  xls::Put8(body, 0);  // 8-bit characters
  return RecordBytes(xls::rt::kName, body + name + tokens);
}

void ReplaceRecord(std::string& stream, std::size_t substream, uint16_t type, const std::string& records) {
  const xls::SubstreamSpan span = xls::SplitStream(stream).substreams.at(substream);
  for (std::size_t pos = span.offset; pos < span.offset + span.length; pos += 4 + xls::Get16(stream, pos + 2)) {
    if (xls::Get16(stream, pos) != type) continue;
    const std::size_t size = 4 + xls::Get16(stream, pos + 2);
    // The replacement's first record must match the old record's total length, so the in-place
    // overwrite below moves no bytes.
    if (records.size() < 4 || 4u + xls::Get16(records, 2) != size)
      throw std::runtime_error("the first record is not as long as the one it replaces");
    // Same-size overwrite first; InsertBytes then splits the already-patched stream, whose record
    // lengths still line up.
    stream.replace(pos, size, records.substr(0, size));
    // Whatever follows the first replacement record is inserted after it, with positions moved:
    // replacing a 10-byte record with 40 bytes overwrites 10 and inserts 30 at pos + 10.
    InsertBytes(stream, pos + size, records.substr(size));
    return;
  }
  throw std::runtime_error("no such record");
}

void AppendToLastSheet(std::string& stream, const std::string& records) {
  InsertRecords(stream, xls::SplitStream(stream).substreams.size() - 1, records);
}

std::vector<xls::Record> SubstreamRecords(const std::string& stream, std::size_t substream, bool nested) {
  const xls::SubstreamSpan span = xls::SplitStream(stream).substreams.at(substream);
  std::vector<xls::Record> records;
  int depth = 0;
  xls::ForEachRecord(std::string_view(stream).substr(span.offset, span.length),
                     [&](uint16_t type, std::string_view body) {
                       if (type == xls::rt::kBof) ++depth;
                       // Depth rises at a BOF before the check and falls at an EOF after it, so
                       // the substream's own BOF and EOF (depth 1) are kept, and an embedded
                       // chart's records, BOF and EOF included, sit at depth 2.
                       if (depth == 1 || nested) records.push_back({type, std::string(body)});
                       if (type == xls::rt::kEof) --depth;
                     });
  return records;
}

namespace {

// Paths are built as "/storage/stream"; only the top-level "/Workbook" is skipped, so a nested
// stream of that name is still collected.
void CollectStreams(const xls::CompoundEntry& entry, const std::string& prefix,
                    std::map<std::string, std::string>& out) {
  for (const xls::CompoundEntry& child : entry.children) {
    const std::string path = prefix + "/" + child.name;
    if (child.isStorage)
      CollectStreams(child, path, out);
    else if (path != "/Workbook")
      out[path] = child.data;
  }
}

std::string Run(const std::string& command) {
  const CommandResult result = RunCommand(command);
  // A nonzero exit status throws with xlrd's output, which includes stderr because the command
  // redirects it.
  if (result.Status != 0) throw std::runtime_error("xlrd failed: " + result.Output);
  return result.Output;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Two hex digits per byte, so "41ff" gives 'A' then byte 0xFF; an odd trailing digit is ignored,
  // and std::stoi throws on a non-hex pair.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string XlrdCommand(const std::filesystem::path& path, int sheetIndex, const std::string& body) {
  // The script travels inside a double-quoted shell argument, so `body` must not contain double
  // quotes (the bodies here use only single quotes); the path is single-quoted and the sheet index
  // arrives as argv[2].
  return "/usr/bin/python3 -c \"import sys, xlrd\n"
         "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
         "s = b.sheet_by_index(int(sys.argv[2]))\n" + body + "\" '" + path.string() + "' " +
         std::to_string(sheetIndex) + " 2>&1";
}

}  // namespace

namespace {

using xls::Get16;
using xls::Get32;

bool IsCellRecord(uint16_t type) {
  for (uint16_t cell : {xls::rt::kBlank, xls::rt::kMulBlank, xls::rt::kRk, xls::rt::kMulRk,
                        xls::rt::kNumber, xls::rt::kLabelSst, xls::rt::kLabel, xls::rt::kBoolErr,
                        xls::rt::kFormula, xls::rt::kRString})
    if (type == cell) return true;
  return false;
}

// Where each record of a substream starts, with its type: records nested in embedded
// charts are left out.
std::vector<std::pair<std::size_t, uint16_t>> TopRecords(const std::string& stream,
                                                         const xls::SubstreamSpan& span) {
  // Same depth rule as SubstreamRecords, but each kept record is returned as its stream position
  // and type.
  std::vector<std::pair<std::size_t, uint16_t>> records;
  int depth = 0;
  for (std::size_t pos = span.offset; pos < span.offset + span.length; pos += 4 + Get16(stream, pos + 2)) {
    const uint16_t type = Get16(stream, pos);
    if (type == xls::rt::kBof) ++depth;
    if (depth == 1) records.emplace_back(pos, type);
    if (type == xls::rt::kEof) --depth;
  }
  return records;
}

// The SST's declared counts against the cells, and each EXTSST bucket against the records
// the strings lie in.
void SharedStringFaults(const std::string& stream, const xls::StreamLayout& layout,
                        std::vector<std::string>& faults) {
  // Only top-level records of the sheet substreams count, so a LABELSST inside an embedded chart
  // is not counted.
  std::size_t labelCells = 0;
  for (std::size_t s = 1; s < layout.substreams.size(); ++s)
    for (const auto& [pos, type] : TopRecords(stream, layout.substreams[s]))
      labelCells += type == xls::rt::kLabelSst;
  const auto globals = TopRecords(stream, layout.substreams[0]);
  std::vector<std::size_t> parts;  // SST and its CONTINUEs
  for (const auto& [pos, type] : globals) {
    // The SST and the CONTINUE records that directly follow it are gathered as the parts a string
    // can lie in.
    if (type == xls::rt::kSst || (!parts.empty() && type == xls::rt::kContinue)) {
      if (type == xls::rt::kSst && !parts.empty()) faults.push_back("two SST records");
      parts.push_back(pos);
      continue;
    }
    if (parts.empty()) continue;
    // The first record after the SST and its CONTINUEs must be EXTSST; otherwise checking stops at
    // that record.
    if (type != xls::rt::kExtSst) {
      faults.push_back("no EXTSST after the SST");
      break;
    }
    const std::size_t body = pos + 4, end = body + Get16(stream, pos + 2);
    const std::size_t perBucket = Get16(stream, body);
    // The unique-string count sits after the header and the 32-bit total reference count, at 8
    // bytes into the SST record.
    const std::size_t strings = Get32(stream, parts[0] + 8);
    if (perBucket < 8) faults.push_back("EXTSST buckets of fewer than 8 strings");
    // Buckets needed are ceil(strings / perBucket): 20 strings at 8 per bucket need 3 buckets, a
    // body of 2 + 3 * 8 = 26 bytes.
    if (perBucket >= 8 && (end - body - 2) / 8 != (strings + perBucket - 1) / perBucket)
      faults.push_back("EXTSST bucket count does not match the strings");
    for (std::size_t at = body + 2; at + 8 <= end; at += 8) {
      const std::size_t stringAt = Get32(stream, at), offset = Get16(stream, at + 4);
      // A bucket holds a string's absolute position and its offset within its record, so position
      // minus offset must be the start of the SST or of one of its CONTINUEs, and the offset must
      // be at least the 4-byte header.
      if (std::find(parts.begin(), parts.end(), stringAt - offset) == parts.end() || offset < 4)
        faults.push_back("EXTSST bucket points outside the SST");
    }
    // The first string starts 12 bytes into the SST record: a 4-byte header and two 32-bit counts.
    if (end > body + 2 && Get32(stream, body + 2) != parts[0] + 12)
      faults.push_back("EXTSST first bucket is not the first string");
    break;
  }
  // The SST's total reference count, at 4 bytes into the record, must equal the number of LABELSST
  // cells counted above.
  if (!parts.empty() && Get32(stream, parts[0] + 4) != labelCells)
    faults.push_back("SST declares " + std::to_string(Get32(stream, parts[0] + 4)) +
                     " references, the cells hold " + std::to_string(labelCells));
}

}  // namespace

std::vector<std::string> StreamFaults(const std::string& stream) {
  std::vector<std::string> faults;
  // Positions beyond the stream read as type 0, so a dangling pointer fails the type comparisons
  // without reading past the end.
  auto typeAt = [&](std::size_t pos) { return pos + 4 <= stream.size() ? Get16(stream, pos) : 0; };
  const xls::StreamLayout layout = xls::SplitStream(stream);
  // Only the first substream's bytes are parsed, from offset 0; the first four body bytes of each
  // BOUNDSHEET are the position of its sheet's BOF.
  for (const auto& record : xls::ParseRecords(std::string_view(stream).substr(0, layout.substreams[0].length)))
    if (record.type == xls::rt::kBoundSheet && typeAt(Get32(record.data, 0)) != xls::rt::kBof)
      faults.push_back("BOUNDSHEET points at no BOF");
  SharedStringFaults(stream, layout, faults);
  for (std::size_t s = 1; s < layout.substreams.size(); ++s) {
    const auto records = TopRecords(stream, layout.substreams[s]);
    // Until a DIMENSIONS record is seen, ROW and cell records are not range-checked.
    std::optional<std::size_t> dimensions;
    for (const auto& [pos, type] : records) {
      if (type == xls::rt::kDimensions) dimensions = pos + 4;
      // Every ROW and cell lies inside the used area the sheet declares.
      if (dimensions && (type == xls::rt::kRow || IsCellRecord(type))) {
        const std::size_t row = Get16(stream, pos + 4), col = Get16(stream, pos + 6);
        // MULRK and MULBLANK end with a 16-bit last column, the final two body bytes: with a body
        // length of 18 it is read at pos + 20.
        const std::size_t lastCol = type == xls::rt::kMulRk || type == xls::rt::kMulBlank
                                        ? Get16(stream, pos + 2 + Get16(stream, pos + 2))
                                        : col;
        // The DIMENSIONS body holds a first row and an exclusive end row (32-bit), then a first
        // column and an exclusive end column (16-bit): with an end row of 10, row 10 is a fault. A
        // ROW record is checked only for its row.
        if (row < Get32(stream, *dimensions) || row >= Get32(stream, *dimensions + 4) ||
            (type != xls::rt::kRow &&
             (col < Get16(stream, *dimensions + 8) || lastCol >= Get16(stream, *dimensions + 10))))
          faults.push_back("a ROW or cell lies outside DIMENSIONS");
      }
      if (type != xls::rt::kIndex) continue;
      const std::size_t end = pos + 4 + Get16(stream, pos + 2);
      // The DBCELL positions start 16 bytes into the INDEX body, each 32 bits.
      for (std::size_t at = pos + 20; at + 4 <= end; at += 4) {
        const std::size_t dbCell = Get32(stream, at);
        if (typeAt(dbCell) != xls::rt::kDbCell) {
          faults.push_back("INDEX points at no DBCELL");
          continue;
        }
        // A DBCELL's first 32-bit field is the distance back to its block's first ROW record: a
        // DBCELL at 5000 holding 800 points at 4200.
        const std::size_t firstRow = dbCell - Get32(stream, dbCell + 4);
        if (typeAt(firstRow) != xls::rt::kRow) faults.push_back("DBCELL points at no ROW");
        // The walk starts just after that first ROW record, and each 16-bit DBCELL offset is added
        // cumulatively to reach the next record, which must be a cell, a ROW or a DBCELL.
        std::size_t cellAt = firstRow + 4 + Get16(stream, firstRow + 2);
        for (std::size_t k = dbCell + 8; k + 2 <= dbCell + 4 + Get16(stream, dbCell + 2); k += 2) {
          cellAt += Get16(stream, k);
          if (!IsCellRecord(typeAt(cellAt)) && typeAt(cellAt) != xls::rt::kDbCell &&
              typeAt(cellAt) != xls::rt::kRow)
            faults.push_back("DBCELL offset points at no cell");
        }
      }
    }
  }
  return faults;
}

namespace {

// One corner of a reference: absolute parts with "$", relative offsets as R[..]C[..].
std::string Corner(uint16_t row, uint16_t colField, bool offsets) {
  // Bit 15 marks the row relative and bit 14 the column. In offset form the column is the low byte
  // read as signed; in A1 form it is the low 14 bits.
  const bool rowRel = colField & 0x8000, colRel = colField & 0x4000;
  if (offsets && (rowRel || colRel)) {
    // A relative row is printed as a signed 16-bit offset, so 0xFFFE gives "R[-2]"; with both
    // parts absolute, offset mode falls back to the A1 form below.
    const std::string r = rowRel ? "R[" + std::to_string(static_cast<int16_t>(row)) + "]" : "R" + std::to_string(row + 1);
    const std::string c = colRel ? "C[" + std::to_string(static_cast<int8_t>(colField & 0xFF)) + "]"
                                 : "C" + std::to_string((colField & 0xFF) + 1);
    return r + c;
  }
  // For example, an absolute column 7 with row 0 gives "$H$1"; relative parts just drop the "$".
  return (colRel ? "" : "$") + xlsx::ColumnLetters((colField & 0x3FFF) + 1) + (rowRel ? "" : "$") + std::to_string(row + 1);
}

}  // namespace

std::string FormulaText(std::string_view rgce) {
  // Indexed by token code minus 0x03, so codes 0x03 to 0x0E map onto these twelve operators in
  // order.
  static const char* const kOperators[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
  std::vector<std::string> stack;
  auto pop = [&] {
    // An underflowing stack yields "?" in the text instead of failing.
    if (stack.empty()) return std::string("?");
    std::string top = stack.back();
    stack.pop_back();
    return top;
  };
  auto call = [&](int function, std::size_t args) {
    std::vector<std::string> list(args);
    // Arguments are popped last-first into place, so the first pushed operand becomes the first
    // argument.
    for (std::size_t i = args; i > 0; --i) list[i - 1] = pop();
    std::string text = (function == 4 ? std::string("SUM") : "F" + std::to_string(function)) + "(";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + list[i];
    stack.push_back(text + ")");
  };
  for (std::size_t pos = 0; pos < rgce.size();) {
    const auto ptg = static_cast<uint8_t>(rgce[pos]);
    // Codes from 0x20 up have their 0x60 bits folded to 0x20, so 0x44 and 0x64 both become 0x24
    // and share a branch.
    const uint8_t base = ptg < 0x20 ? ptg : static_cast<uint8_t>((ptg & 0x1F) | 0x20);
    if (base == 0x01) {
      stack.push_back("EXP");
      pos += 5;
    } else if (base == 0x23) {
      stack.push_back("NAME" + std::to_string(Get16(rgce, pos + 1)));
      pos += 5;
    } else if (base >= 0x03 && base <= 0x0E) {
      // Right operand first: the tokens 0x1E 01 00, 0x1E 02 00, 0x03 push "1" and "2", then give
      // "1+2".
      const std::string right = pop(), left = pop();
      stack.push_back(left + kOperators[base - 0x03] + right);
      ++pos;
    } else if (base == 0x13) {
      stack.push_back("-" + pop());
      ++pos;
    } else if (base == 0x15) {
      stack.push_back("(" + pop() + ")");
      ++pos;
    } else if (base == 0x16) {
      stack.push_back("");  // an argument left out
      ++pos;
    } else if (base == 0x19) {
      // Only the variant with bit 0x10 of its option byte set turns into SUM of one argument; the
      // other variants are skipped over, 4 bytes in all.
      if (rgce[pos + 1] & 0x10) call(4, 1);
      pos += 4;
    } else if (base == 0x1E) {
      stack.push_back(std::to_string(Get16(rgce, pos + 1)));
      pos += 3;
    } else if (base == 0x1D) {
      stack.push_back(rgce[pos + 1] ? "TRUE" : "FALSE");
      pos += 2;
    } else if (base == 0x1F) {
      std::ostringstream number;
      number << xls::GetDouble(rgce, pos + 1);
      stack.push_back(number.str());
      pos += 9;
    } else if (base == 0x21) {
      call(Get16(rgce, pos + 1), 1);
      pos += 3;
    } else if (base == 0x22) {
      // The byte after the code is the argument count and the next 16 bits the function number,
      // with the top bit masked off.
      call(Get16(rgce, pos + 2) & 0x7FFF, static_cast<uint8_t>(rgce[pos + 1]));
      pos += 4;
    } else if (base == 0x24 || base == 0x2C) {
      stack.push_back(Corner(Get16(rgce, pos + 1), Get16(rgce, pos + 3), base == 0x2C));
      pos += 5;
    } else if (base == 0x25 || base == 0x2D) {
      stack.push_back(Corner(Get16(rgce, pos + 1), Get16(rgce, pos + 5), base == 0x2D) + ":" +
                      Corner(Get16(rgce, pos + 3), Get16(rgce, pos + 7), base == 0x2D));
      pos += 9;
    } else if (base == 0x3A) {
      stack.push_back("#" + std::to_string(Get16(rgce, pos + 1)) + "!" +
                      Corner(Get16(rgce, pos + 3), Get16(rgce, pos + 5), false));
      pos += 7;
    } else if (base == 0x3B) {
      stack.push_back("#" + std::to_string(Get16(rgce, pos + 1)) + "!" +
                      Corner(Get16(rgce, pos + 3), Get16(rgce, pos + 7), false) + ":" +
                      Corner(Get16(rgce, pos + 5), Get16(rgce, pos + 9), false));
      pos += 11;
    } else if (base == 0x2A || base == 0x2B || base == 0x3C || base == 0x3D) {
      stack.push_back("#REF!");
      pos += base == 0x2A ? 5 : base == 0x2B ? 9 : base == 0x3C ? 7 : 11;
    } else {
      // An unknown token discards everything decoded so far and the whole formula reads "?".
      return "?";
    }
  }
  std::string text;
  // A well-formed formula leaves one entry; any leftovers are joined with spaces, so they stay
  // visible in comparisons.
  for (const std::string& part : stack) text += (text.empty() ? "" : " ") + part;
  return text;
}

std::vector<std::string> FormulaTexts(const std::string& stream, std::size_t substream, uint16_t type) {
  std::vector<std::string> texts;
  for (const xls::Record& record : SubstreamRecords(stream, substream, true)) {
    if (record.type != type) continue;
    std::string text;
    // A record holding several formulas has their texts joined with " ; "; a record without spans
    // still adds an empty string, keeping one entry per record.
    for (const xls::TokenSpan& span : xls::FormulaSpans(type, record.data))
      text += (text.empty() ? "" : " ; ") + FormulaText(std::string_view(record.data).substr(span.at, span.size));
    texts.push_back(text);
  }
  return texts;
}

namespace {

// The grid after `count` cells were inserted at 0-based column `col` in every row.
Grid Shifted(const Grid& grid, int col, int count) {
  Grid out;
  for (const auto& [at, value] : grid)
    out[{at.first, at.second >= col ? at.second + count : at.second}] = value;
  return out;
}

std::string Answer(int row) { return "answer " + std::to_string(row); }

}  // namespace

std::filesystem::path CheckExport(const ScratchDir& dir, const std::filesystem::path& source, int sheetIndex,
                                  int answerColumn, bool insert) {
  // The answers go into the column right of `answerColumn`, which is also where cells are
  // inserted.
  const int col = answerColumn + 1;
  // The source's bytes are kept so the save can be shown to leave the source file untouched.
  const std::string sourceBytes = ReadBytes(source);
  const auto target = dir / (source.stem().string() + "2.xls");
  auto book = OpenXls(source);
  const int rows = book->RowCount(), cols = book->ColCount();
  ExportEdits edits;
  edits.source = source;
  if (insert) {
    edits.firstRow = 1, edits.lastRow = rows, edits.col = col, edits.count = 1;
    book->InsertCellsShiftRight(edits.firstRow, edits.lastRow, edits.col, edits.count);
  }
  // Only odd rows (1, 3, 5, ...) get answers; even rows keep their cells, which checks that
  // unwritten cells survive.
  for (int row = 1; row <= rows; row += 2) {
    book->SetCellText(row, col, Answer(row));
    edits.written.push_back({row, col, Answer(row)});
  }
  // The book is moved into the save; both files are reopened afterwards and read fresh.
  SaveCheckedCopy(std::move(book), target, edits);
  EXPECT_EQ(ReadBytes(source), sourceBytes);

  const auto original = OpenXls(source);
  const auto copy = OpenXls(target);
  EXPECT_EQ(copy->RowCount(), rows);
  // Inserting adds one column, and writing past the used range widens it: 3 columns with
  // answerColumn 4 gives col 5, so 5 are expected.
  EXPECT_EQ(copy->ColCount(), std::max(insert ? cols + 1 : cols, col));
  for (int row = 1; row <= rows; ++row) {
    for (int c = 1; c <= cols; ++c) {
      // Without an insert, the answer column is checked by itself below.
      if (!insert && c == col) continue;
      EXPECT_EQ(copy->CellText(row, insert && c >= col ? c + 1 : c), original->CellText(row, c))
          << source.filename() << " " << row << "," << c;
    }
    const std::string kept = insert ? "" : original->CellText(row, col);
    // With an insert, even rows of the new column must be empty; without one, they keep the
    // source's text.
    EXPECT_EQ(copy->CellText(row, col), row % 2 ? Answer(row) : kept) << source.filename() << " " << row;
  }

  Grid expected = XlrdGrid(source, sheetIndex);
  if (insert) expected = Shifted(expected, col - 1, 1);
  // xlrd is 0-based, and answers read as text, whose ctype prefix is "1:".
  for (int row = 1; row <= rows; row += 2) expected[{row - 1, col - 1}] = "1:" + Answer(row);
  EXPECT_EQ(XlrdGrid(target, sheetIndex), expected) << source.filename();
  // Every stream besides Workbook must come through byte for byte.
  EXPECT_EQ(OtherStreams(target), OtherStreams(source)) << source.filename();
  EXPECT_THAT(StreamFaults(WorkbookStream(target)), testing::IsEmpty()) << source.filename();
  return target;
}

std::map<std::string, std::string> OtherStreams(const std::filesystem::path& path) {
  std::map<std::string, std::string> out;
  CollectStreams(xls::ReadCompoundFile(ReadBytes(path)), "", out);
  return out;
}

Grid XlrdGrid(const std::filesystem::path& path, int sheetIndex) {
  // Each non-empty cell is printed as row, column and the hex of "ctype:value", so values with
  // spaces or newlines survive the whitespace-split parse below.
  const std::string out = Run(XlrdCommand(path, sheetIndex,
      "for r in range(s.nrows):\n"
      "  for c in range(s.ncols):\n"
      "    x = s.cell(r, c)\n"
      "    if x.ctype == 0: continue\n"
      "    v = x.value if x.ctype == 1 else repr(x.value)\n"
      "    print(r, c, (str(x.ctype) + ':' + v).encode('utf-8').hex())\n"));
  Grid grid;
  std::istringstream lines(out);
  int row, col;
  std::string hex;
  while (lines >> row >> col >> hex) grid[{row, col}] = FromHex(hex);
  return grid;
}

std::string XlrdColumns(const std::filesystem::path& path, int sheetIndex) {
  // Columns are walked in sorted order and neighbours with equal (width, hidden, outline_level)
  // merge into one run: columns 0 and 1 alike and column 3 different print "0-1 ...; 3-3 ...; ".
  return Run(XlrdCommand(path, sheetIndex,
      "runs = []\n"
      "for c in sorted(s.colinfo_map):\n"
      "  i = s.colinfo_map[c]; v = (i.width, i.hidden, i.outline_level)\n"
      "  if runs and runs[-1][1] == c - 1 and runs[-1][2] == v: runs[-1][1] = c\n"
      "  else: runs.append([c, c, v])\n"
      "for a, b, v in runs: print('%d-%d %d %d %d' % ((a, b) + v), end='; ')\n"));
}

std::vector<std::string> XlrdMerged(const std::filesystem::path& path, int sheetIndex) {
  const std::string out = Run(XlrdCommand(path, sheetIndex,
      "for m in sorted(s.merged_cells): print('%d,%d,%d,%d' % m)\n"));
  std::vector<std::string> ranges;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) ranges.push_back(line);
  return ranges;
}

void ExpectInsertRefused(const std::filesystem::path& source, int col, const std::string& reason) {
  ScratchDir dir;
  const auto book = OpenXls(source);
  try {
    // The insert must throw EWorkbookError; reaching the next line means it went through.
    book->InsertCellsShiftRight(1, book->RowCount(), col, 1);
    ADD_FAILURE() << "inserted into " << source.filename();
  } catch (const EWorkbookError& error) {
    EXPECT_THAT(error.Message(), testing::HasSubstr(reason));
  }
  // Saving after the refusal must produce a Workbook stream byte-equal to the source's, showing
  // the refused insert left nothing half-applied.
  book->SaveCopy(dir / "copy.xls");
  EXPECT_TRUE(WorkbookStream(dir / "copy.xls") == WorkbookStream(source)) << source.filename();
}

}  // namespace xlstest
