#include "workbook/xls/BiffStrings.h"

#include <algorithm>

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
  while (out.size() < count) {
    const std::size_t n = std::min(Available(), count - out.size());
    if (n == 0) Broken("a string runs past the end of its record");
    out.append(FFragments[FIndex].substr(FPos, n));
    FPos += n;
  }
  return out;
}

std::u16string ContinuedReader::Chars(std::size_t count, bool highByte) {
  std::u16string out;
  while (out.size() < count) {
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
    const std::size_t n = std::min((fragment.size() - FPos) / charSize, count - out.size());
    if (n == 0) Broken("a string character is split between records");
    for (std::size_t i = 0; i < n; ++i, FPos += charSize) {
      const auto low = static_cast<uint8_t>(fragment[FPos]);
      out.push_back(highByte ? static_cast<char16_t>(low | static_cast<uint8_t>(fragment[FPos + 1]) << 8)
                             : static_cast<char16_t>(low));
    }
  }
  return out;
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
  ContinuedReader reader(std::move(fragments));
  FTotal = reader.U32();
  reader.U32();  // the declared number of strings, which some writers get wrong
  while (!reader.AtEnd()) {
    SharedString item;
    const uint16_t count = reader.U16();
    const uint8_t flags = reader.Byte();
    item.hasRuns = (flags & 0x08) != 0;
    item.hasExt = (flags & 0x04) != 0;
    const uint16_t runCount = item.hasRuns ? reader.U16() : 0;
    const uint32_t extSize = item.hasExt ? reader.U32() : 0;
    item.text = reader.Chars(count, (flags & 0x01) != 0);
    item.runs = reader.Bytes(std::size_t{runCount} * 4);
    item.ext = reader.Bytes(extSize);  // bounded by the data actually present
    FItems.push_back(std::move(item));
  }
}

uint32_t SharedStrings::Add(const std::u16string& text) {
  if (!FIndexed) {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (!FItems[i].hasRuns && !FItems[i].hasExt)
        FPlainIndex.emplace(FItems[i].text, static_cast<uint32_t>(i));
    FIndexed = true;
  }
  if (auto found = FPlainIndex.find(text); found != FPlainIndex.end()) return found->second;
  if (text.size() > 0xFFFF) throw EWorkbookError("A text is too long for an .xls cell.");
  const auto index = static_cast<uint32_t>(FItems.size());
  FItems.push_back(SharedString{text, {}, {}, false, false});
  FPlainIndex.emplace(text, index);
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
  Put32(body, static_cast<uint32_t>(std::clamp<int64_t>(FTotal, 0, UINT32_MAX)));
  Put32(body, static_cast<uint32_t>(FItems.size()));
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const SharedString& item = FItems[i];
    const bool highByte = !FitsEightBits(item.text);
    const std::size_t charSize = highByte ? 2 : 1;
    std::string header;
    Put16(header, static_cast<uint16_t>(item.text.size()));
    Put8(header, static_cast<uint8_t>((highByte ? 0x01 : 0) | (item.hasExt ? 0x04 : 0) |
                                      (item.hasRuns ? 0x08 : 0)));
    if (item.hasRuns) Put16(header, static_cast<uint16_t>(item.runs.size() / 4));
    if (item.hasExt) Put32(header, static_cast<uint32_t>(item.ext.size()));
    // A string's header is never split, and carries at least its first character.
    if (room() < header.size() + (item.text.empty() ? 0 : charSize)) flush();
    if (i % perBucket == 0) {
      Put32(buckets, static_cast<uint32_t>(streamPos + out.size() + 4 + body.size()));
      Put16(buckets, static_cast<uint16_t>(4 + body.size()));
      Put16(buckets, 0);
    }
    body += header;
    for (std::size_t done = 0; done < item.text.size();) {
      if (room() < charSize) {
        flush();
        Put8(body, highByte ? 1 : 0);  // characters restart with a flags byte
      }
      const std::size_t n = std::min(room() / charSize, item.text.size() - done);
      AppendChars(body, std::u16string_view(item.text).substr(done, n), highByte);
      done += n;
    }
    for (std::size_t done = 0; done + 4 <= item.runs.size(); done += 4) {
      if (room() < 4) flush();
      body.append(item.runs, done, 4);
    }
    for (std::size_t done = 0; done < item.ext.size();) {
      if (room() == 0) flush();
      const std::size_t n = std::min(room(), item.ext.size() - done);
      body.append(item.ext, done, n);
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
