/*
 * Reads and writes BIFF8 Unicode strings, above all the shared string table. ContinuedReader walks
 * a record body and its CONTINUE bodies as one byte sequence, except that characters reaching a
 * new record restart with a flags byte there. SharedStrings::Load records where each string
 * starts, packed into 32 bits; CharsOf, Text, Utf8Text and StoredBytes read strings back from
 * there, while Add appends new texts and reuses equal plain ones through a hash index built on
 * first use. Write encodes loaded and added strings into fresh SST and CONTINUE records and an
 * EXTSST index.
 */
#include "workbook/xls/BiffStrings.h"

#include <algorithm>
#include <optional>

#include "platform/Text.h"
#include "workbook/xls/ByteIo.h"

namespace xls {

ContinuedReader::ContinuedReader(std::span<const std::string_view> fragments)
    : FFragments(fragments) {}

ContinuedReader::ContinuedReader(std::span<const std::string_view> fragments, Position start)
    : FFragments(fragments), FIndex(start.fragment), FPos(start.offset) {}

std::size_t ContinuedReader::Available() {
  // Steps over fragments that are used up or empty, so a position at the very end of one record
  // counts as the start of the next; returns the bytes left in the current fragment, 0 past the
  // last.
  while (FIndex < FFragments.size() && FPos >= FFragments[FIndex].size()) {
    ++FIndex;
    FPos = 0;
  }
  return FIndex < FFragments.size() ? FFragments[FIndex].size() - FPos : 0;
}

bool ContinuedReader::AtEnd() { return Available() == 0; }

ContinuedReader::Position ContinuedReader::Here() {
  // Called for its normalising effect: the position returned never points at the end of a fragment
  // while another follows.
  Available();
  return {FIndex, FPos};
}

uint8_t ContinuedReader::Byte() {
  if (Available() == 0) Broken("a string runs past the end of its record");
  return static_cast<uint8_t>(FFragments[FIndex][FPos++]);
}

uint16_t ContinuedReader::U16() {
  const uint8_t low = Byte();
  // Little-endian: the first byte read is the low one, so bytes 0x34 0x12 give 0x1234; each Byte
  // may come from a different record.
  return static_cast<uint16_t>(low | Byte() << 8);
}

uint32_t ContinuedReader::U32() {
  const uint16_t low = U16();
  return low | static_cast<uint32_t>(U16()) << 16;
}

template <class Take>
void ContinuedReader::ReadBytes(std::size_t count, Take&& take) {
  // Raw bytes (formatting runs, phonetic data) run on across record boundaries with no flags byte,
  // taking as much of each fragment as it holds.
  while (count > 0) {
    const std::size_t n = std::min(Available(), count);
    if (n == 0) Broken("a string runs past the end of its record");
    take(FFragments[FIndex].substr(FPos, n));
    FPos += n;
    count -= n;
  }
}

void ContinuedReader::AppendBytes(std::string& out, std::size_t count) {
  ReadBytes(count, [&](std::string_view bytes) { out.append(bytes); });
}

void ContinuedReader::Skip(std::size_t count) {
  ReadBytes(count, [](std::string_view) {});
}

template <class Take>
void ContinuedReader::ReadChars(std::size_t count, bool highByte, Take&& take) {
  while (count > 0) {
    // Unlike Available this crosses one boundary at a time, and an empty next record is an error
    // since it must hold the flags byte.
    if (FIndex < FFragments.size() && FPos >= FFragments[FIndex].size()) {
      // The characters go on in the next CONTINUE record, after its own flags byte.
      ++FIndex;
      FPos = 0;
      if (FIndex >= FFragments.size() || FFragments[FIndex].empty())
        Broken("a string runs past the end of its record");
      // Bit 0 of the new record's flags byte sets the width from there on, so one string may mix
      // 8-bit and 16-bit parts.
      highByte = (Byte() & 0x01) != 0;
      continue;
    }
    if (FIndex >= FFragments.size()) Broken("a string runs past the end of its record");
    const std::string_view fragment = FFragments[FIndex];
    const std::size_t charSize = highByte ? 2 : 1;
    // Whole characters only: with 1 byte left in a fragment and wide characters, n is 0 and the
    // string is rejected rather than joining halves.
    const std::size_t n = std::min((fragment.size() - FPos) / charSize, count);
    if (n == 0) Broken("a string character is split between records");
    take(reinterpret_cast<const unsigned char*>(fragment.data() + FPos), n, highByte);
    FPos += n * charSize;
    count -= n;
  }
}

std::u16string ContinuedReader::Chars(std::size_t count, bool highByte) {
  std::u16string out;
  AppendChars(out, count, highByte);
  return out;
}

void ContinuedReader::AppendChars(std::u16string& out, std::size_t count, bool highByte) {
  ReadChars(count, highByte, [&](const unsigned char* in, std::size_t n, bool wide) {
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(wide ? static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8) : in[i]);
  });
}

void ContinuedReader::SkipChars(std::size_t count, bool highByte) {
  ReadChars(count, highByte, [](const unsigned char*, std::size_t, bool) {});
}

std::string_view ContinuedReader::CharBytesInRecord(std::size_t count, bool highByte) {
  const std::size_t bytes = count * (highByte ? 2 : 1);
  // Gives a view only when every character lies in the current fragment; otherwise, and for an
  // empty string, returns empty with the position untouched, so the caller can read the characters
  // another way.
  if (count == 0 || FIndex >= FFragments.size() || FPos >= FFragments[FIndex].size() ||
      FFragments[FIndex].size() - FPos < bytes)
    return {};
  const std::string_view out = FFragments[FIndex].substr(FPos, bytes);
  FPos += bytes;
  return out;
}

std::u16string ReadUnicodeString(ContinuedReader& reader) {
  // The short form with no runs or phonetic fields: a 16-bit count, a flags byte whose bit 0 marks
  // 16-bit characters, then the characters.
  const uint16_t count = reader.U16();
  const uint8_t flags = reader.Byte();
  return reader.Chars(count, (flags & 0x01) != 0);
}

std::u16string ReadUnicodeString(std::string_view data, std::size_t pos) {
  if (pos > data.size()) Broken("a string lies outside its record");
  // The count lies at pos and the flags byte right after it, at pos + 2.
  return ReadCountedChars(data, pos + 2, Get16(data, pos));
}

std::u16string ReadCountedChars(std::string_view data, std::size_t pos, std::size_t count) {
  if (pos > data.size()) Broken("a string lies outside its record");
  const std::string_view fragment = data.substr(pos);
  // One fragment only: characters running past the end of data raise instead of continuing.
  ContinuedReader reader({&fragment, 1});
  const bool wide = reader.Byte() & 0x01;
  return reader.Chars(count, wide);
}

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool FitsEightBits(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

void AppendChars(std::string& out, std::u16string_view text, bool highByte) {
  for (char16_t c : text) {
    Put8(out, static_cast<uint8_t>(c & 0xFF));
    if (highByte) Put8(out, static_cast<uint8_t>(c >> 8));
  }
}

// The header of a string of the table: character count, flags and the sizes of what
// follows the characters.
struct StringHeader {
  uint16_t count = 0;
  bool wide = false;
  bool hasRuns = false;  // formatting runs, 4 bytes each
  bool hasExt = false;   // phonetic data (ExtRst)
  uint16_t runCount = 0;
  uint32_t extSize = 0;
};

// Flag bits: 0x01 16-bit characters, 0x04 phonetic data present, 0x08 formatting runs present.
StringHeader HeaderOf(uint16_t count, uint8_t flags) {
  StringHeader header;
  header.count = count;
  header.wide = (flags & 0x01) != 0;
  header.hasExt = (flags & 0x04) != 0;
  header.hasRuns = (flags & 0x08) != 0;
  return header;
}

StringHeader ReadStringHeader(ContinuedReader& reader) {
  const uint16_t count = reader.U16();
  StringHeader header = HeaderOf(count, reader.Byte());
  // The optional fields follow the flags in this order: run count first, then phonetic size.
  if (header.hasRuns) header.runCount = reader.U16();
  if (header.hasExt) header.extSize = reader.U32();
  return header;
}

// The size of the string at the start of `bytes` when the whole of it lies there: the
// common case, read without going through the reader.
std::optional<std::size_t> StringSizeWithin(std::string_view bytes) {
  // Three bytes is the smallest string: count and flags with no characters.
  if (bytes.size() < 3) return std::nullopt;
  StringHeader header = HeaderOf(Get16(bytes, 0), Get8(bytes, 2));
  std::size_t size = 3;
  if (header.hasRuns) {
    if (bytes.size() < size + 2) return std::nullopt;
    header.runCount = Get16(bytes, size);
    size += 2;
  }
  if (header.hasExt) {
    if (bytes.size() < size + 4) return std::nullopt;
    header.extSize = Get32(bytes, size);
    size += 4;
  }
  // Example: 5 eight-bit characters with 2 runs and no phonetic data take 3 + 2 + 5 + 2 * 4 = 18
  // bytes.
  size += std::size_t{header.count} * (header.wide ? 2 : 1) + std::size_t{header.runCount} * 4 +
          header.extSize;
  // A string running past the fragment gives nullopt, so the caller takes the slow path through
  // ContinuedReader.
  if (size > bytes.size()) return std::nullopt;
  return size;
}

// A loaded string's start, packed in 32 bits: its record in the high bits, the byte in the
// record's body in the low ones.
constexpr unsigned kOffsetBits = 14;
// Offsets stay below 8224, so 14 bits hold them, leaving 18 bits for the record index, up to
// 262144 records.
static_assert(kMaxRecordBody < (1u << kOffsetBits));
constexpr std::size_t kMaxFragments = std::size_t{1} << (32 - kOffsetBits);

uint32_t PackedStart(ContinuedReader::Position at) {
  // Example: record 3, byte 100 packs to 3 << 14 | 100 = 49252.
  return static_cast<uint32_t>(at.fragment << kOffsetBits | at.offset);
}

ContinuedReader::Position UnpackedStart(uint32_t packed) {
  return {packed >> kOffsetBits, packed & ((1u << kOffsetBits) - 1)};
}

}  // namespace

std::string UnicodeStringBytes(std::u16string_view text) {
  // The count is 16 bits, so longer texts cannot be encoded.
  if (text.size() > 0xFFFF) throw EWorkbookError("A text is too long for an .xls cell.");
  // 8-bit storage only when every unit is below 0x100; otherwise every character takes 2 bytes.
  const bool highByte = !FitsEightBits(text);
  std::string out;
  Put16(out, static_cast<uint16_t>(text.size()));
  Put8(out, highByte ? 1 : 0);
  AppendChars(out, text, highByte);
  return out;
}

// A string's characters where they lie: in a record's body, or copied out when they run on
// into CONTINUE records or were added.
class SharedStrings::StoredChars {
 public:
  bool inRecord = false;
  std::string_view bytes;  // in a record: one byte a character, two when wide
  bool wide = false;
  std::u16string units;  // otherwise
  bool plain = true;     // no formatting runs, no phonetic data

  // A wide view holds two bytes per character, so its byte count is halved.
  std::size_t Size() const { return inRecord ? bytes.size() / (wide ? 2 : 1) : units.size(); }
  char16_t operator[](std::size_t i) const {
    if (!inRecord) return units[i];
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    return wide ? static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8) : in[i];
  }
  std::u16string Text() const {
    if (!inRecord) return units;
    std::u16string text(Size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = (*this)[i];
    return text;
  }
};

void SharedStrings::Load(std::string_view sst, const std::vector<std::string_view>& continues) {
  // A second table, which no spreadsheet program writes, adds its strings after the first's.
  const std::size_t first = FFragments.size();
  FFragments.push_back(sst);
  FFragments.insert(FFragments.end(), continues.begin(), continues.end());
  // The record index must fit the 18 bits PackedStart leaves for it, and each body the 14-bit
  // offset, checked below.
  if (FFragments.size() > kMaxFragments) Broken("the shared string table has too many records");
  std::size_t bytes = 0;
  for (std::size_t i = first; i < FFragments.size(); ++i) {
    if (FFragments[i].size() > kMaxRecordBody) Broken("a record is longer than BIFF8 allows");
    bytes += FFragments[i].size();
  }
  ContinuedReader reader(FFragments, {first, 0});
  // The table's first 32-bit field is kept in FTotal for DeclaredTotal and Write.
  FTotal = reader.U32();
  // The declared number of strings, which some writers get wrong, only sizes the table
  // within what the data can hold (each string takes at least 3 bytes).
  FStarts.reserve(std::min<std::size_t>(reader.U32(), bytes / 3));
  while (!reader.AtEnd()) {
    // The strings that lie whole in the current record are stepped over at once; the
    // reader takes the one that runs on into the next.
    ContinuedReader::Position at = reader.Here();
    const std::string_view record = FFragments[at.fragment];
    // Fast path: StringSizeWithin gives a size only for a string lying whole in this record, so
    // each push records a start and steps over its bytes.
    while (at.offset < record.size()) {
      const std::optional<std::size_t> size = StringSizeWithin(record.substr(at.offset));
      if (!size) break;
      FStarts.push_back(PackedStart(at));
      at.offset += *size;
    }
    // at may equal the record's size; the new reader moves on to the next record, and AtEnd there
    // means the table is done.
    reader = ContinuedReader(FFragments, at);
    if (reader.AtEnd()) break;
    // The string running on into CONTINUE records goes through the reader, which handles the flags
    // byte at each boundary and leaves it at the next string's start, possibly in a later record.
    FStarts.push_back(PackedStart(reader.Here()));
    const StringHeader header = ReadStringHeader(reader);
    reader.SkipChars(header.count, header.wide);
    reader.Skip(std::size_t{header.runCount} * 4);
    reader.Skip(header.extSize);  // bounded by the data actually present
  }
}

SharedStrings::StoredChars SharedStrings::CharsOf(std::size_t index) const {
  StoredChars chars;
  // Indexes past the loaded strings name added ones, FAddedEnds holding each one's end in
  // FAddedChars; e.g. added "ab" and "cde" give ends 2 and 5, and the second reads units 2 to 5.
  if (index >= FStarts.size()) {
    const std::size_t added = index - FStarts.size();
    const std::size_t begin = added == 0 ? 0 : FAddedEnds[added - 1];
    chars.units = FAddedChars.substr(begin, FAddedEnds[added] - begin);
    return chars;
  }
  ContinuedReader reader(FFragments, UnpackedStart(FStarts[index]));
  const StringHeader header = ReadStringHeader(reader);
  chars.plain = !header.hasRuns && !header.hasExt;
  chars.wide = header.wide;
  chars.bytes = reader.CharBytesInRecord(header.count, header.wide);
  // An empty view means the characters cross a record or the string is empty; they are then copied
  // out instead.
  chars.inRecord = !chars.bytes.empty();
  if (!chars.inRecord) chars.units = reader.Chars(header.count, header.wide);
  return chars;
}

std::u16string SharedStrings::Text(std::size_t index) const { return CharsOf(index).Text(); }

std::optional<std::string_view> SharedStrings::StoredBytes(std::size_t index) const {
  // Only a loaded string lying whole in one record has bytes to give, including its header, runs
  // and phonetic data; added or split strings give nullopt.
  if (index >= FStarts.size()) return std::nullopt;
  const ContinuedReader::Position at = UnpackedStart(FStarts[index]);
  const std::string_view rest = FFragments[at.fragment].substr(at.offset);
  const std::optional<std::size_t> size = StringSizeWithin(rest);
  if (!size) return std::nullopt;
  return rest.substr(0, *size);
}

std::string SharedStrings::Utf8Text(std::size_t index) const {
  const StoredChars chars = CharsOf(index);
  // Wide or copied characters go through UTF-16 conversion; 8-bit ones in a record are encoded
  // directly.
  if (!chars.inRecord || chars.wide) return Utf16ToUtf8(chars.Text());
  // U+0000 to U+00FF: ASCII as it is, the rest as two bytes.
  const std::string_view bytes = chars.bytes;
  // Each byte 0x80 or above needs one extra output byte, so the size is known before writing; e.g.
  // 0xE9 becomes 0xC3 0xA9.
  std::string out(bytes.size() + std::count_if(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }),
                  '\0');
  char* next = out.data();
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      *next++ = c;
    } else {
      *next++ = static_cast<char>(0xC0 | code >> 6);
      *next++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

uint32_t SharedStrings::DeclaredTotal() const {
  // Clamps FTotal into the 32-bit field Write puts it in.
  return static_cast<uint32_t>(std::clamp<int64_t>(FTotal, 0, UINT32_MAX));
}

namespace {

// FNV-1a over the UTF-16 code units, so that a text hashes the same however it is stored.
template <class UnitAt>
uint32_t HashUnits(std::size_t count, UnitAt unitAt) {
  uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = unitAt(i);
    // The constants are FNV-1a's 32-bit offset basis and prime; each unit feeds its low byte, then
    // its high byte (0 for 8-bit characters).
    hash = (hash ^ (unit & 0xFFu)) * 16777619u;
    hash = (hash ^ (unit >> 8)) * 16777619u;
  }
  return hash;
}

// UINT32_MAX marks a free slot, so it cannot serve as a string index.
constexpr uint32_t kEmptySlot = UINT32_MAX;

}  // namespace

template <class UnitAt>
std::size_t SharedStrings::Probe(uint32_t hash, std::size_t length, UnitAt unitAt) const {
  auto same = [&](uint32_t item) {
    const StoredChars chars = CharsOf(item);
    if (chars.Size() != length) return false;
    for (std::size_t i = 0; i < length; ++i)
      if (chars[i] != unitAt(i)) return false;
    return true;
  };
  // FSlots' size is a power of two, so the mask wraps linear probing around the table.
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = FSlots[at];
    // Returns the slot of an equal text or the first free slot on the probe path, where an insert
    // goes; the hash is compared before CharsOf is decoded.
    if (slot.item == kEmptySlot || (slot.hash == hash && same(slot.item))) return at;
  }
}

// Keeps the table at most half full, so that probes stay short and always end.
void SharedStrings::InsertSlot(uint32_t index, uint32_t hash) {
  // place compares nothing: callers have found no equal text, and rehashed slots are distinct.
  auto place = [this](const Slot& slot) {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t at = slot.hash & mask;
    while (FSlots[at].item != kEmptySlot) at = (at + 1) & mask;
    FSlots[at] = slot;
  };
  // Grows before an insert would fill more than half: doubling, at least 64 slots, and every used
  // slot placed anew since positions depend on the mask.
  if (2 * (FSlotsUsed + 1) > FSlots.size()) {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * FSlots.size()));
    old.swap(FSlots);
    for (const Slot& slot : old)
      if (slot.item != kEmptySlot) place(slot);
  }
  place(Slot{index, hash});
  ++FSlotsUsed;
}

void SharedStrings::IndexPlainStrings() {
  std::size_t size = 64;
  while (size < 2 * Size() + 2) size *= 2;
  FSlots.assign(size, Slot{});
  FSlotsUsed = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    const StoredChars chars = CharsOf(i);
    // Strings with formatting runs or phonetic data are left out, so Add never reuses them for
    // plain text.
    if (!chars.plain) continue;
    auto unitAt = [&](std::size_t k) { return chars[k]; };
    const uint32_t hash = HashUnits(chars.Size(), unitAt);
    // Of two equal texts the first is the one found.
    if (FSlots[Probe(hash, chars.Size(), unitAt)].item == kEmptySlot)
      InsertSlot(static_cast<uint32_t>(i), hash);
  }
  FIndexed = true;
}

uint32_t SharedStrings::Add(std::u16string_view text) {
  // Built on the first Add, after the strings are loaded.
  if (!FIndexed) IndexPlainStrings();
  auto unitAt = [&](std::size_t i) { return text[i]; };
  const uint32_t hash = HashUnits(text.size(), unitAt);
  if (const Slot& found = FSlots[Probe(hash, text.size(), unitAt)]; found.item != kEmptySlot)
    return found.item;
  // Checked only for new texts; a found text is already in the table.
  if (text.size() > 0xFFFF) throw EWorkbookError("A text is too long for an .xls cell.");
  if (FAddedChars.size() + text.size() > UINT32_MAX) throw EWorkbookError("The workbook holds too much text.");
  // New strings are numbered after all loaded and earlier added ones.
  const auto index = static_cast<uint32_t>(Size());
  FAddedChars.append(text);
  FAddedEnds.push_back(static_cast<uint32_t>(FAddedChars.size()));
  InsertSlot(index, hash);
  return index;
}

std::string SharedStrings::Write(uint32_t streamPos) const {
  std::string out;
  std::string body;
  // The first record is SST; flush turns each later one into CONTINUE.
  uint16_t type = rt::kSst;
  auto flush = [&] {
    AppendRecord(out, type, body);
    body.clear();
    type = rt::kContinue;
  };
  auto room = [&] { return kMaxRecordBody - body.size(); };

  // At least 8 strings per EXTSST bucket, more where needed to stay within 128 buckets; e.g. 2000
  // strings give 16 per bucket, 125 buckets.
  const std::size_t perBucket = std::max<std::size_t>(8, (Size() + 127) / 128);
  std::string buckets;
  Put32(body, DeclaredTotal());
  Put32(body, static_cast<uint32_t>(Size()));
  std::u16string text;
  std::string runs, ext;
  for (std::size_t i = 0; i < Size(); ++i) {
    text.clear();
    runs.clear();
    ext.clear();
    StringHeader stored;
    if (i < FStarts.size()) {
      // Loaded strings are decoded again in full, their runs and phonetic data kept as raw bytes.
      ContinuedReader reader(FFragments, UnpackedStart(FStarts[i]));
      stored = ReadStringHeader(reader);
      reader.AppendChars(text, stored.count, stored.wide);
      reader.AppendBytes(runs, std::size_t{stored.runCount} * 4);
      reader.AppendBytes(ext, stored.extSize);
    } else {
      text = CharsOf(i).units;
    }
    // The width is chosen anew from the text, so it may differ from the stored one.
    const bool highByte = !FitsEightBits(text);
    const std::size_t charSize = highByte ? 2 : 1;
    std::string header;
    Put16(header, static_cast<uint16_t>(text.size()));
    Put8(header, static_cast<uint8_t>((highByte ? 0x01 : 0) | (stored.hasExt ? 0x04 : 0) |
                                      (stored.hasRuns ? 0x08 : 0)));
    if (stored.hasRuns) Put16(header, static_cast<uint16_t>(runs.size() / 4));
    if (stored.hasExt) Put32(header, static_cast<uint32_t>(ext.size()));
    // A string's header is never split, and carries at least its first character (both
    // halves of it when it is a surrogate pair).
    const std::size_t firstUnits = text.empty() ? 0 : text.size() > 1 && IsHighSurrogate(text[0]) ? 2 : 1;
    if (room() < header.size() + firstUnits * charSize) flush();
    if (i % perBucket == 0) {
      // The bucket holds the string's stream position: streamPos, where the first record starts,
      // plus the records written so far, the current record's 4-byte header and its body so far;
      // the second field is the offset within the record.
      Put32(buckets, static_cast<uint32_t>(streamPos + out.size() + 4 + body.size()));
      Put16(buckets, static_cast<uint16_t>(4 + body.size()));
      Put16(buckets, 0);
    }
    body += header;
    for (std::size_t done = 0; done < text.size();) {
      // A full record: the characters go on in a CONTINUE that starts with the flags byte, as
      // ReadChars expects.
      if (room() < charSize) {
        flush();
        Put8(body, highByte ? 1 : 0);  // characters restart with a flags byte
      }
      std::size_t n = std::min(room() / charSize, text.size() - done);
      // Readers decode each record's characters on their own: a surrogate pair is never
      // split between two records.
      if (done + n < text.size() && IsHighSurrogate(text[done + n - 1])) --n;
      // n is 0 only when the room holds a single unit and it is a high surrogate: the record is
      // closed and the pair starts the next.
      if (n == 0) {
        flush();
        Put8(body, highByte ? 1 : 0);
        continue;
      }
      AppendChars(body, std::u16string_view(text).substr(done, n), highByte);
      done += n;
    }
    // Runs are 4 bytes each and never split; the phonetic data below may split anywhere, with no
    // flags byte.
    for (std::size_t done = 0; done + 4 <= runs.size(); done += 4) {
      if (room() < 4) flush();
      body.append(runs, done, 4);
    }
    for (std::size_t done = 0; done < ext.size();) {
      if (room() == 0) flush();
      const std::size_t n = std::min(room(), ext.size() - done);
      body.append(ext, done, n);
      done += n;
    }
  }
  // Always writes the last record, so even an empty table gives an SST holding its two counts.
  flush();
  std::string extSst;
  // EXTSST: strings per bucket, then 8 bytes per bucket: stream position, offset in record and a 0
  // field.
  Put16(extSst, static_cast<uint16_t>(perBucket));
  extSst += buckets;
  AppendRecord(out, rt::kExtSst, extSst);
  return out;
}

}  // namespace xls
