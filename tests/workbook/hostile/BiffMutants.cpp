/*
 * Builds .xls mutants by editing records of the Workbook stream, or of Book when there is none,
 * and writing the compound file back around it. The stream is split into records, each with a
 * 4-byte header of type and length in little-endian order. Every mutation starts from the stream's
 * original bytes and may pick a record, then overwrite a field, scramble bytes, drop a record or
 * cut the stream. A mutation that finds no record to fit it yields no mutant.
 */
#include "BiffMutants.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "Ole2Streams.h"

namespace {

// Positions refer to the unedited stream, so they stay valid only because each mutation starts
// again from the original.
struct RecordAt {
  std::size_t offset;  // of its header
  uint16_t type;
  uint16_t length;
  std::size_t Body() const { return offset + 4; }
};

uint16_t Get16(const std::string& s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// A write that would pass the stream's end is dropped, so nothing grows the stream.
void Put16(std::string& s, std::size_t at, uint32_t value) {
  if (at + 2 > s.size()) return;
  s[at] = static_cast<char>(value & 0xFF);
  s[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// Writes the low half first: near the end only the low half may land.
void Put32(std::string& s, std::size_t at, uint32_t value) {
  Put16(s, at, value & 0xFFFF);
  Put16(s, at + 2, value >> 16);
}

std::vector<RecordAt> Records(const std::string& stream) {
  std::vector<RecordAt> records;
  // Stops at the first record whose body would run past the end, so trailing bytes are never
  // listed as a record.
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const RecordAt record{at, Get16(stream, at), Get16(stream, at + 2)};
    if (record.Body() + record.length > stream.size()) break;
    records.push_back(record);
    at = record.Body() + record.length;
  }
  return records;
}

// A random record of one of the types that is at least `minLength` long, or nullptr.
const RecordAt* RandomRecord(const std::vector<RecordAt>& records, std::vector<uint16_t> types,
                             std::size_t minLength, Rng& rng) {
  // An empty type list matches every record. The returned pointer points into `records` and lives
  // only as long as it does.
  std::vector<const RecordAt*> found;
  for (const RecordAt& record : records) {
    const bool typeMatches = types.empty() || std::find(types.begin(), types.end(), record.type) != types.end();
    if (typeMatches && record.length >= minLength) found.push_back(&record);
  }
  return found.empty() ? nullptr : PickOne(rng, found);
}

using Edit = std::function<bool(std::string& stream, const std::vector<RecordAt>&, Rng&)>;
using Values = std::vector<uint32_t>;

// A 16- or 32-bit field at `field` in a random record of those types takes one of the values.
Edit Field(std::vector<uint16_t> types, std::size_t field, int width, Values values) {
  return [=](std::string& stream, const std::vector<RecordAt>& records, Rng& rng) {
    // The minimum length is field plus width, so the overwritten field lies inside the body.
    const RecordAt* record = RandomRecord(records, types, field + static_cast<std::size_t>(width), rng);
    if (!record) return false;
    const uint32_t value = PickOne(rng, values);
    // A 16-bit write keeps only the low 16 bits of the value.
    width == 2 ? Put16(stream, record->Body() + field, value) : Put32(stream, record->Body() + field, value);
    return true;
  };
}

// Random bytes across the body of a random record of those types.
Edit Scramble(std::vector<uint16_t> types) {
  return [=](std::string& stream, const std::vector<RecordAt>& records, Rng& rng) {
    // A minimum of one byte keeps the body nonempty for the positions drawn.
    const RecordAt* record = RandomRecord(records, types, 1, rng);
    if (!record) return false;
    // Eight bytes are drawn, and a position may be drawn more than once.
    for (int k = 0; k < 8; ++k) stream[record->Body() + Pick(rng, record->length)] = static_cast<char>(rng());
    return true;
  };
}

const std::vector<uint16_t> kCells = {0x0006, 0x00FD, 0x0203, 0x027E, 0x00BD, 0x0204, 0x0201, 0x00BE, 0x0205, 0x00D6};

struct StreamMutation {
  const char* name;
  Edit edit;
};

// Built once on first call and shared by every later call.
const std::vector<StreamMutation>& Mutations() {
  static const std::vector<StreamMutation> mutations = {
      {"record-length",
       [](std::string& stream, const std::vector<RecordAt>& records, Rng& rng) {
         const RecordAt& record = PickOne(rng, records);
         // For a length of 0, length - 1 wraps, and Put16 keeps its low 16 bits, 0xFFFF.
         Put16(stream, record.offset + 2,
               PickOne(rng, Values{0u, 0xFFFFu, record.length + 1u, record.length - 1u, 8225u}));
         return true;
       }},
      {"record-dropped",
       [](std::string& stream, const std::vector<RecordAt>& records, Rng& rng) {
         const RecordAt& record = PickOne(rng, records);
         // Removes header and body together, so the records after it start earlier.
         stream.erase(record.offset, 4 + record.length);
         return true;
       }},
      {"stream-cut",
       [](std::string& stream, const std::vector<RecordAt>&, Rng& rng) {
         // Later records are cut or lost; the record list is not used here.
         stream.resize(Pick(rng, stream.size()));
         return true;
       }},
      {"cell-row", Field(kCells, 0, 2, {0xFFFF, 0x8000, 0xFFFE})},
      {"cell-column", Field(kCells, 2, 2, {0xFF, 0x100, 0x3FFF, 0xFFFF})},
      {"cell-style", Field(kCells, 4, 2, {0xFFFF, 0x8000, 0x0FFF})},
      {"shared-string-index", Field({0x00FD}, 6, 4, {0xFFFFFFFF, 0x7FFFFFFF, 0x10000})},
      {"string-table-counts", Field({0x00FC}, 0, 4, {0xFFFFFFFF, 0x7FFFFFFF, 0})},
      {"string-table-unique", Field({0x00FC}, 4, 4, {0xFFFFFFFF, 0x7FFFFFFF, 0})},
      {"string-length", Field({0x00FC, 0x0204, 0x0207}, 8, 2, {0xFFFF, 0x8000})},
      {"string-flags", Field({0x00FC}, 10, 2, {0xFFFF, 0x0C0C})},
      {"sheet-position", Field({0x0085}, 0, 4, {0xFFFFFFF0, 0, 0x7FFFFFFF, 4})},
      {"multi-cell-columns",
       [](std::string& stream, const std::vector<RecordAt>& records, Rng& rng) {
         // Needs 6 bytes so that offset 2 and the last two bytes of the body are both inside it.
         const RecordAt* record = RandomRecord(records, {0x00BD, 0x00BE}, 6, rng);
         if (!record) return false;
         Put16(stream, record->Body() + (Pick(rng, 2) ? 2 : record->length - 2u), PickOne(rng, Values{0, 0xFFFF, 0x3FFF}));
         return true;
       }},
      {"dimensions", Field({0x0200}, 4, 4, {0xFFFFFFFF, 0x00100001})},
      {"merged-cells", Field({0x00E5}, 0, 2, {0xFFFF, 0x1000})},
      {"merged-range", Field({0x00E5}, 2, 2, {0xFFFF, 0})},
      {"formula-tokens", Scramble({0x0006, 0x04BC, 0x0221, 0x0018})},
      {"formula-length", Field({0x0006}, 20, 2, {0xFFFF, 0x1000, 0})},
      {"row-record", Field({0x0208}, 0, 2, {0xFFFF, 0x8000})},
      {"style-format", Field({0x00E0}, 2, 2, {0xFFFF, 0x0FFF})},
      {"format-code", Scramble({0x041E})},
      {"hyperlink", Scramble({0x01B8, 0x0800, 0x01B0, 0x01BE})},
      {"any-field",
       [](std::string& stream, const std::vector<RecordAt>& records, Rng& rng) {
         const RecordAt& record = PickOne(rng, records);
         // Needs at least two body bytes for a 16-bit write.
         if (record.length < 2) return false;
         Put16(stream, record.Body() + Pick(rng, record.length - 1u), PickOne(rng, Values{0, 0xFFFF, 0x8000}));
         return true;
       }},
  };
  return mutations;
}

}  // namespace

std::vector<Mutant> BiffMutants(const std::string& file, Rng& rng) {
  std::vector<Mutant> mutants;
  Ole2Entry root = ReadOle2(file);
  Ole2Entry* stream = TopStream(root, "Workbook");
  if (!stream) stream = TopStream(root, "Book");
  if (!stream) return mutants;
  // Kept so that each mutant carries one mutation only.
  const std::string original = stream->data;
  const std::vector<RecordAt> records = Records(original);
  // A stream without a single complete record gives no mutants.
  if (records.empty()) return mutants;
  for (const StreamMutation& mutation : Mutations()) {
    stream->data = original;
    // `stream` points into `root`, so writing the root writes the edited stream.
    if (mutation.edit(stream->data, records, rng)) mutants.push_back({mutation.name, WriteOle2(root)});
  }
  return mutants;
}
