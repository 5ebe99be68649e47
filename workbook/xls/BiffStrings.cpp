#include "workbook/xls/BiffStrings.h"

#include <algorithm>
#include <optional>

#include "platform/Text.h"
#include "workbook/xls/ByteIo.h"

namespace xls {

ContinuedReader::ContinuedReader(std::vector<std::string_view> fragments)
    : FFragments(std::move(fragments)) {}

std::size_t ContinuedReader::Available() {
  while (FIndex < FFragments.size() && FPos >= FFragments[FIndex].size()) {
    ++FIndex;
    FPos = 0;
  }
  return FIndex < FFragments.size() ? FFragments[FIndex].size() - FPos : 0;
}

bool ContinuedReader::AtEnd() { return Available() == 0; }

uint8_t ContinuedReader::Byte() {
  if (Available() == 0) Broken("a string runs past the end of its record");
  return static_cast<uint8_t>(FFragments[FIndex][FPos++]);
}

uint16_t ContinuedReader::U16() {
  const uint8_t low = Byte();
  return static_cast<uint16_t>(low | Byte() << 8);
}

uint32_t ContinuedReader::U32() {
  const uint16_t low = U16();
  return low | static_cast<uint32_t>(U16()) << 16;
}

std::string ContinuedReader::Bytes(std::size_t count) {
  std::string out;
  AppendBytes(out, count);
  return out;
}

void ContinuedReader::AppendBytes(std::string& out, std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min(Available(), count);
    if (n == 0) Broken("a string runs past the end of its record");
    out.append(FFragments[FIndex].substr(FPos, n));
    FPos += n;
    count -= n;
  }
}

template <class Take>
void ContinuedReader::ReadChars(std::size_t count, bool highByte, Take&& take) {
  while (count > 0) {
    if (FIndex < FFragments.size() && FPos >= FFragments[FIndex].size()) {
      // The characters go on in the next CONTINUE record, after its own flags byte.
      ++FIndex;
      FPos = 0;
      if (FIndex >= FFragments.size() || FFragments[FIndex].empty())
        Broken("a string runs past the end of its record");
      highByte = (Byte() & 0x01) != 0;
      continue;
    }
    if (FIndex >= FFragments.size()) Broken("a string runs past the end of its record");
    const std::string_view fragment = FFragments[FIndex];
    const std::size_t charSize = highByte ? 2 : 1;
    const std::size_t n = std::min((fragment.size() - FPos) / charSize, count);
    if (n == 0) Broken("a string character is split between records");
    take(reinterpret_cast<const unsigned char*>(fragment.data() + FPos), n, highByte);
    FPos += n * charSize;
    count -= n;
  }
}

std::u16string ContinuedReader::Chars(std::size_t count, bool highByte) {
  std::u16string out;
  ReadChars(count, highByte, [&](const unsigned char* in, std::size_t n, bool wide) {
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(wide ? static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8) : in[i]);
  });
  return out;
}

bool ContinuedReader::AppendCharBytes(std::string& out, std::size_t count, bool highByte) {
  const std::size_t start = out.size();
  bool wide = false;
  ReadChars(count, highByte, [&](const unsigned char* in, std::size_t n, bool wideRun) {
    if (wideRun && !wide) {  // what came before turns to UTF-16LE
      const std::size_t narrow = out.size() - start;
      out.resize(start + 2 * narrow);
      for (std::size_t i = narrow; i-- > 0;) {
        out[start + 2 * i] = out[start + i];
        out[start + 2 * i + 1] = '\0';
      }
      wide = true;
    }
    if (wideRun || !wide) {
      out.append(reinterpret_cast<const char*>(in), wideRun ? 2 * n : n);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {  // 8-bit characters after wide ones
      out.push_back(static_cast<char>(in[i]));
      out.push_back('\0');
    }
  });
  return wide;
}

std::u16string ReadUnicodeString(ContinuedReader& reader) {
  const uint16_t count = reader.U16();
  const uint8_t flags = reader.Byte();
  return reader.Chars(count, (flags & 0x01) != 0);
}

std::u16string ReadUnicodeString(std::string_view data, std::size_t pos) {
  if (pos > data.size()) Broken("a string lies outside its record");
  ContinuedReader reader({data.substr(pos)});
  return ReadUnicodeString(reader);
}

namespace {

bool FitsEightBits(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

void AppendChars(std::string& out, std::u16string_view text, bool highByte) {
  for (char16_t c : text) {
    Put8(out, static_cast<uint8_t>(c & 0xFF));
    if (highByte) Put8(out, static_cast<uint8_t>(c >> 8));
  }
}

}  // namespace

std::string UnicodeStringBytes(std::u16string_view text) {
  if (text.size() > 0xFFFF) throw EWorkbookError("A text is too long for an .xls cell.");
  const bool highByte = !FitsEightBits(text);
  std::string out;
  Put16(out, static_cast<uint16_t>(text.size()));
  Put8(out, highByte ? 1 : 0);
  AppendChars(out, text, highByte);
  return out;
}

void SharedStrings::Load(std::string_view sst, const std::vector<std::string_view>& continues) {
  std::vector<std::string_view> fragments{sst};
  fragments.insert(fragments.end(), continues.begin(), continues.end());
  std::size_t bytes = 0;
  for (std::string_view fragment : fragments) bytes += fragment.size();
  FChars.reserve(bytes);  // never more than the data
  ContinuedReader reader(std::move(fragments));
  FTotal = reader.U32();
  // The declared number of strings, which some writers get wrong, only sizes the table
  // within what the data can hold (each string takes at least 3 bytes).
  FItems.reserve(std::min<std::size_t>(reader.U32(), bytes / 3));
  while (!reader.AtEnd()) {
    Item item;
    const uint16_t count = reader.U16();
    const uint8_t flags = reader.Byte();
    item.hasRuns = (flags & 0x08) != 0;
    item.hasExt = (flags & 0x04) != 0;
    const uint16_t runCount = item.hasRuns ? reader.U16() : 0;
    const uint32_t extSize = item.hasExt ? reader.U32() : 0;
    item.textAt = static_cast<uint32_t>(FChars.size());
    item.wide = reader.AppendCharBytes(FChars, count, (flags & 0x01) != 0);
    item.textLength = count;
    item.runsAt = static_cast<uint32_t>(FBytes.size());
    reader.AppendBytes(FBytes, std::size_t{runCount} * 4);
    item.runsLength = static_cast<uint32_t>(FBytes.size() - item.runsAt);
    item.extAt = static_cast<uint32_t>(FBytes.size());
    reader.AppendBytes(FBytes, extSize);  // bounded by the data actually present
    item.extLength = static_cast<uint32_t>(FBytes.size() - item.extAt);
    FItems.push_back(item);
  }
}

void SharedStrings::AppendText(std::size_t index, std::u16string& out) const {
  const Item& item = FItems[index];
  const std::size_t start = out.size();
  out.resize(start + item.textLength);
  for (std::size_t i = 0; i < item.textLength; ++i) out[start + i] = Unit(item, i);
}

std::u16string SharedStrings::Text(std::size_t index) const {
  std::u16string text;
  AppendText(index, text);
  return text;
}

std::string SharedStrings::Utf8Text(std::size_t index) const {
  const Item& item = FItems[index];
  if (item.wide) return Utf16ToUtf8(Text(index));
  // U+0000 to U+00FF: ASCII as it is, the rest as two bytes.
  const std::string_view chars = std::string_view(FChars).substr(item.textAt, item.textLength);
  std::string out;
  out.reserve(chars.size() + std::count_if(chars.begin(), chars.end(), [](char c) { return c & 0x80; }));
  for (char c : chars) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

uint32_t SharedStrings::DeclaredTotal() const {
  return static_cast<uint32_t>(std::clamp<int64_t>(FTotal, 0, UINT32_MAX));
}

char16_t SharedStrings::Unit(const Item& item, std::size_t i) const {
  const auto* in = reinterpret_cast<const unsigned char*>(FChars.data() + item.textAt);
  return item.wide ? static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8) : in[i];
}

namespace {

// FNV-1a over the UTF-16 code units, so that a text hashes the same however it is stored.
template <class UnitAt>
uint32_t HashUnits(std::size_t count, UnitAt unitAt) {
  uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = unitAt(i);
    hash = (hash ^ (unit & 0xFFu)) * 16777619u;
    hash = (hash ^ (unit >> 8)) * 16777619u;
  }
  return hash;
}

constexpr uint32_t kEmptySlot = UINT32_MAX;

}  // namespace

template <class UnitAt>
std::size_t SharedStrings::Probe(uint32_t hash, std::size_t length, UnitAt unitAt) const {
  auto same = [&](const Item& item) {
    if (item.textLength != length) return false;
    for (std::size_t i = 0; i < length; ++i)
      if (Unit(item, i) != unitAt(i)) return false;
    return true;
  };
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = FSlots[at];
    if (slot.item == kEmptySlot || (slot.hash == hash && same(FItems[slot.item]))) return at;
  }
}

// Keeps the table at most half full, so that probes stay short and always end.
void SharedStrings::InsertSlot(uint32_t index, uint32_t hash) {
  auto place = [this](const Slot& slot) {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t at = slot.hash & mask;
    while (FSlots[at].item != kEmptySlot) at = (at + 1) & mask;
    FSlots[at] = slot;
  };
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
  while (size < 2 * FItems.size() + 2) size *= 2;
  FSlots.assign(size, Slot{});
  FSlotsUsed = 0;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const Item& item = FItems[i];
    if (item.hasRuns || item.hasExt) continue;
    auto unitAt = [&](std::size_t k) { return Unit(item, k); };
    const uint32_t hash = HashUnits(item.textLength, unitAt);
    // Of two equal texts the first is the one found.
    if (FSlots[Probe(hash, item.textLength, unitAt)].item == kEmptySlot)
      InsertSlot(static_cast<uint32_t>(i), hash);
  }
  FIndexed = true;
}

uint32_t SharedStrings::Add(std::u16string_view text) {
  if (!FIndexed) IndexPlainStrings();
  auto unitAt = [&](std::size_t i) { return text[i]; };
  const uint32_t hash = HashUnits(text.size(), unitAt);
  if (const Slot& found = FSlots[Probe(hash, text.size(), unitAt)]; found.item != kEmptySlot)
    return found.item;
  if (text.size() > 0xFFFF) throw EWorkbookError("A text is too long for an .xls cell.");
  if (FChars.size() + 2 * text.size() > UINT32_MAX) throw EWorkbookError("The workbook holds too much text.");
  const auto index = static_cast<uint32_t>(FItems.size());
  Item item;
  item.textAt = static_cast<uint32_t>(FChars.size());
  item.textLength = static_cast<uint32_t>(text.size());
  item.runsAt = item.extAt = static_cast<uint32_t>(FBytes.size());
  item.wide = !FitsEightBits(text);
  for (char16_t c : text) {
    FChars.push_back(static_cast<char>(c & 0xFF));
    if (item.wide) FChars.push_back(static_cast<char>(c >> 8));
  }
  FItems.push_back(item);
  InsertSlot(index, hash);
  FModified = true;
  return index;
}

std::string SharedStrings::Write(uint32_t streamPos) const {
  std::string out;
  std::string body;
  uint16_t type = rt::kSst;
  auto flush = [&] {
    AppendRecord(out, type, body);
    body.clear();
    type = rt::kContinue;
  };
  auto room = [&] { return kMaxRecordBody - body.size(); };

  const std::size_t perBucket = std::max<std::size_t>(8, (FItems.size() + 127) / 128);
  std::string buckets;
  Put32(body, DeclaredTotal());
  Put32(body, static_cast<uint32_t>(FItems.size()));
  std::u16string text;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const Item& item = FItems[i];
    text.clear();
    AppendText(i, text);
    const std::string_view runs = Extra(item.runsAt, item.runsLength);
    const std::string_view ext = Extra(item.extAt, item.extLength);
    const bool highByte = !FitsEightBits(text);
    const std::size_t charSize = highByte ? 2 : 1;
    std::string header;
    Put16(header, static_cast<uint16_t>(text.size()));
    Put8(header, static_cast<uint8_t>((highByte ? 0x01 : 0) | (item.hasExt ? 0x04 : 0) |
                                      (item.hasRuns ? 0x08 : 0)));
    if (item.hasRuns) Put16(header, static_cast<uint16_t>(runs.size() / 4));
    if (item.hasExt) Put32(header, static_cast<uint32_t>(ext.size()));
    // A string's header is never split, and carries at least its first character.
    if (room() < header.size() + (text.empty() ? 0 : charSize)) flush();
    if (i % perBucket == 0) {
      Put32(buckets, static_cast<uint32_t>(streamPos + out.size() + 4 + body.size()));
      Put16(buckets, static_cast<uint16_t>(4 + body.size()));
      Put16(buckets, 0);
    }
    body += header;
    for (std::size_t done = 0; done < text.size();) {
      if (room() < charSize) {
        flush();
        Put8(body, highByte ? 1 : 0);  // characters restart with a flags byte
      }
      const std::size_t n = std::min(room() / charSize, text.size() - done);
      AppendChars(body, std::u16string_view(text).substr(done, n), highByte);
      done += n;
    }
    for (std::size_t done = 0; done + 4 <= runs.size(); done += 4) {
      if (room() < 4) flush();
      body.append(runs.substr(done, 4));
    }
    for (std::size_t done = 0; done < ext.size();) {
      if (room() == 0) flush();
      const std::size_t n = std::min(room(), ext.size() - done);
      body.append(ext.substr(done, n));
      done += n;
    }
  }
  flush();
  std::string extSst;
  Put16(extSst, static_cast<uint16_t>(perBucket));
  extSst += buckets;
  AppendRecord(out, rt::kExtSst, extSst);
  return out;
}

}  // namespace xls
