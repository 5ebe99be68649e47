#pragma once
// BIFF8 records: their type numbers, how the Workbook stream splits into records and
// substreams, and how records are written back.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace xls {

namespace rt {
constexpr uint16_t kFormula = 0x0006, kEof = 0x000A, kNote = 0x001C, kExternSheet = 0x0017,
                   kName = 0x0018, kDateMode = 0x0022, kFilePass = 0x002F,
                   kContinue = 0x003C, kWindow1 = 0x003D, kDefColWidth = 0x0055,
                   kColInfo = 0x007D, kBoundSheet = 0x0085, kMulRk = 0x00BD,
                   kMulBlank = 0x00BE, kRString = 0x00D6, kDbCell = 0x00D7, kXf = 0x00E0,
                   kMergeCells = 0x00E5, kSst = 0x00FC, kLabelSst = 0x00FD, kExtSst = 0x00FF,
                   kCondFmt = 0x01B0, kSupBook = 0x01AE, kHLink = 0x01B8, kDv = 0x01BE,
                   kDimensions = 0x0200, kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204,
                   kBoolErr = 0x0205, kString = 0x0207, kRow = 0x0208, kIndex = 0x020B,
                   kArray = 0x0221, kTable = 0x0236, kWindow2 = 0x023E, kRk = 0x027E,
                   kSxView = 0x00B0, kAutoFilterInfo = 0x009D, kDConRef = 0x0051, kFormat = 0x041E, kShrFmla = 0x04BC, kHLinkTooltip = 0x0800,
                   kBof = 0x0809;
}  // namespace rt

// The largest record body BIFF8 allows; longer content continues in CONTINUE records.
constexpr std::size_t kMaxRecordBody = 8224;

struct Record {
  uint16_t type = 0;
  std::string data;
};

// A record where it lies in the Workbook stream.
struct RecordView {
  uint16_t type = 0;
  std::string_view data;
};

// One BOF..EOF run of the Workbook stream (embedded charts nested inside stay part of it).
struct SubstreamSpan {
  uint32_t offset = 0;  // position of its BOF in the stream
  uint32_t length = 0;
  uint16_t bofType = 0;  // dt of its BOF: 0x0005 globals, 0x0010 worksheet, 0x0020 chart...
};

struct StreamLayout {
  std::vector<SubstreamSpan> substreams;  // the globals first
  uint32_t trailerOffset = 0;  // bytes after the last substream, kept as they are
};

// Splits the Workbook stream into substreams, checking every record header. Raises
// EWorkbookError for a damaged stream.
StreamLayout SplitStream(std::string_view stream);

// The type and body length in the 4-byte record header at `at`, which the caller checked
// lies in the data.
struct RecordHeader {
  uint16_t type = 0;
  std::size_t length = 0;
};
inline RecordHeader RecordHeaderAt(const char* at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(at);
  return {static_cast<uint16_t>(bytes[0] | bytes[1] << 8), static_cast<std::size_t>(bytes[2] | bytes[3] << 8)};
}

// Calls visit(type, body) for each record of one substream from the record at `from` on, in
// order, without copying (bounds already checked by SplitStream; a record running past the
// substream raises). A visit that returns bool stops the walk by returning false.
template <class Visit>
void ForEachRecord(std::string_view substream, Visit&& visit, std::size_t from = 0);

// The records of one substream, copied.
std::vector<Record> ParseRecords(std::string_view substream);

void AppendRecord(std::string& out, uint16_t type, std::string_view data);

[[noreturn]] void RecordPastSubstream();

template <class Visit>
void ForEachRecord(std::string_view substream, Visit&& visit, std::size_t from) {
  for (std::size_t pos = from; pos + 4 <= substream.size();) {
    const auto [type, length] = RecordHeaderAt(substream.data() + pos);
    if (length > substream.size() - pos - 4) RecordPastSubstream();
    const std::string_view body(substream.data() + pos + 4, length);
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, uint16_t, std::string_view>, bool>) {
      if (!visit(type, body)) return;
    } else {
      visit(type, body);
    }
    pos += 4 + length;
  }
}

}  // namespace xls
