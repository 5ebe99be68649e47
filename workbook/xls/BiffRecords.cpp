/*
 * Splits the BIFF8 Workbook stream into top-level BOF..EOF substreams with every record header
 * checked, copies a substream's records out, and writes records back with their 4-byte header;
 * each damaged case is reported through Broken.
 */
#include "workbook/xls/BiffRecords.h"

#include "workbook/xls/ByteIo.h"

namespace xls {

StreamLayout SplitStream(std::string_view stream) {
  StreamLayout layout;
  std::size_t pos = 0;
  int depth = 0;
  SubstreamSpan current;
  while (pos < stream.size()) {
    // Once one substream is closed, bytes at depth 0 that do not open with a BOF end the walk, and
    // trailerOffset keeps where they start.
    if (depth == 0 && !layout.substreams.empty() &&
        (stream.size() - pos < 4 || Get16(stream, pos) != rt::kBof))
      break;  // padding after the last substream
    if (stream.size() - pos < 4) Broken("the Workbook stream ends inside a record header");
    const auto [type, length] = RecordHeaderAt(stream.data() + pos);
    if (length > kMaxRecordBody) Broken("a record is longer than BIFF8 allows");
    if (length > stream.size() - pos - 4) Broken("a record runs past the end of the stream");
    if (depth == 0) {
      if (type != rt::kBof) Broken("the Workbook stream does not start with a BOF record");
      // The BOF's dt is the second 16-bit field of its body, 6 bytes from the header's start; a
      // body under 4 bytes gives 0.
      current = SubstreamSpan{static_cast<uint32_t>(pos), 0,
                              length >= 4 ? Get16(stream, pos + 6) : uint16_t{0}};
    }
    if (type == rt::kBof) ++depth;
    pos += 4 + length;
    // Nested BOFs deepen the count, so a chart's BOF..EOF inside a sheet (depths 1, 2, 1, 0) stays
    // within the sheet's span.
    if (type == rt::kEof && --depth == 0) {
      current.length = static_cast<uint32_t>(pos - current.offset);
      layout.substreams.push_back(current);
    }
  }
  if (depth != 0) Broken("the Workbook stream is truncated");
  if (layout.substreams.empty()) Broken("the Workbook stream holds no records");
  layout.trailerOffset = static_cast<uint32_t>(pos);
  return layout;
}

void RecordPastSubstream() { Broken("a record runs past its substream"); }

std::vector<Record> ParseRecords(std::string_view substream) {
  std::vector<Record> records;
  ForEachRecord(substream, [&](uint16_t type, std::string_view body) {
    records.push_back(Record{type, std::string(body)});
  });
  return records;
}

void AppendRecord(std::string& out, uint16_t type, std::string_view data) {
  if (data.size() > kMaxRecordBody) Broken("a record grew longer than BIFF8 allows");
  Put16(out, type);
  Put16(out, static_cast<uint16_t>(data.size()));
  out.append(data);
}

}  // namespace xls
