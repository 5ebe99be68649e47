// The shared string table: strings whose characters run on into CONTINUE records, switching
// between 8-bit and 16-bit there, read right and are written back to the same texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/ByteIo.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// An SST body declaring `count` strings, followed by `strings` (their headers and characters).
std::string SstBody(uint32_t count, const std::string& strings) {
  std::string body;
  xls::Put32(body, count);
  xls::Put32(body, count);
  return body + strings;
}

struct SstCase {
  const char* name;
  std::string sst;                   // the SST body
  std::vector<std::string> continues;  // its CONTINUE bodies
  std::vector<std::string> texts;      // UTF-8
};

// The records the table writes, taken apart again: SST body, CONTINUE bodies.
std::pair<std::string, std::vector<std::string>> SplitWritten(const std::string& records) {
  std::pair<std::string, std::vector<std::string>> out;
  xls::ForEachRecord(records, [&](uint16_t type, std::string_view body) {
    if (type == xls::rt::kSst) out.first = body;
    if (type == xls::rt::kContinue) out.second.emplace_back(body);
  });
  return out;
}

TEST(XlsSharedStrings, CharactersContinuedInEitherWidth) {
  const std::string wideA = Bytes({0x42, 0x30});  // U+3042
  const SstCase cases[] = {
      {"8-bit on into 16-bit", SstBody(2, Bytes({4, 0, 0, 'a', 'b'})),
       {Bytes({1, 'c', 0, 0xA9, 0x03, 2, 0, 0, 'z', 'z'})}, {"abc\xCE\xA9", "zz"}},
      {"16-bit on into 8-bit", SstBody(2, Bytes({3, 0, 1}) + wideA),
       {Bytes({0, 0xE9, 'c', 1, 0, 0, 'q'})}, {"\xE3\x81\x82\xC3\xA9" "c", "q"}},
      {"8-bit, 16-bit, 8-bit", SstBody(1, Bytes({5, 0, 0, 'a', 0xE9})),
       {Bytes({1}) + wideA, Bytes({0, 0xFF, 'z'})}, {"a\xC3\xA9\xE3\x81\x82\xC3\xBFz"}},
      {"formatting runs and phonetic data kept apart from the text",
       SstBody(1, Bytes({2, 0, 0x0D, 1, 0, 3, 0, 0, 0}) + wideA + Bytes({'x', 0})),
       {Bytes({1, 0, 2, 0, 'p', 'h', 'o'})}, {"\xE3\x81\x82x"}},
  };
  for (const SstCase& c : cases) {
    std::vector<std::string_view> continues(c.continues.begin(), c.continues.end());
    xls::SharedStrings strings;
    strings.Load(c.sst, continues);
    ASSERT_EQ(strings.Size(), c.texts.size()) << c.name;
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(strings.Utf8Text(i), c.texts[i]) << c.name;

    // Written back (a new string makes the table write itself), every text reads the same.
    strings.Add(u"new");
    const auto [sst, written] = SplitWritten(strings.Write(0));
    xls::SharedStrings again;
    again.Load(sst, std::vector<std::string_view>(written.begin(), written.end()));
    ASSERT_EQ(again.Size(), c.texts.size() + 1) << c.name;
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(again.Utf8Text(i), c.texts[i]) << c.name;
    EXPECT_EQ(again.Text(c.texts.size()), u"new") << c.name;
  }
}

// The characters of each string as they lie in each record, read the way xlrd reads
// them, each with whether it is 16-bit: plain strings only.
std::vector<std::pair<bool, std::string>> CharacterChunks(const std::string& sst, const std::vector<std::string>& continues) {
  std::vector<std::string> fragments{sst.substr(8)};
  for (const std::string& more : continues) fragments.push_back(more);
  std::vector<std::pair<bool, std::string>> chunks;
  std::size_t index = 0, pos = 0;
  while (index < fragments.size()) {
    if (pos >= fragments[index].size()) {
      ++index;
      pos = 0;
      continue;
    }
    std::size_t count = xls::Get16(fragments[index], pos);
    bool wide = fragments[index][pos + 2] & 0x01;
    pos += 3;
    while (true) {
      const std::size_t take = std::min(count, (fragments[index].size() - pos) / (wide ? 2 : 1));
      chunks.emplace_back(wide, fragments[index].substr(pos, take * (wide ? 2 : 1)));
      pos += take * (wide ? 2 : 1);
      count -= take;
      if (count == 0) break;
      ++index;
      wide = fragments.at(index)[0] & 0x01;
      pos = 1;
    }
  }
  return chunks;
}

// Readers such as xlrd decode the characters of each record on their own, so a character
// outside the BMP (emoji, rare kanji) never has its two halves in two records.
TEST(XlsSharedStrings, SurrogatePairsAreNeverSplitBetweenRecords) {
  const std::u16string pair = u"\U00020BB7";  // 𠮷
  struct PairCase {
    std::string name;
    std::size_t filler;  // an 8-bit string of this length first, when not 0
    std::u16string text;
  };
  std::vector<PairCase> cases = {
      {"pairs from the first character on", 0, {}},
      {"pairs after one character", 0, u"\u3042"},
      // The filler leaves room in the first record for the header and one unit.
      {"a pair as the first character after a long string", 8207, pair + u"x"},
  };
  for (int i = 0; i < 5000; ++i) cases[0].text += pair, cases[1].text += pair;
  // Texts whose pair falls on the end of the first record, one unit earlier or later.
  for (std::size_t prefix = 4102; prefix <= 4108; ++prefix)
    cases.push_back({"a pair after " + std::to_string(prefix) + " characters", 0,
                     std::u16string(prefix, u'\u3042') + pair});
  for (const PairCase& c : cases) {
    std::string filler;
    if (c.filler) filler = Bytes({static_cast<int>(c.filler & 0xFF), static_cast<int>(c.filler >> 8), 0}) +
                           std::string(c.filler, 'f');
    const std::string table = SstBody(c.filler ? 1 : 0, filler);
    xls::SharedStrings strings;
    strings.Load(table, {});
    strings.Add(c.text);
    const auto [sst, written] = SplitWritten(strings.Write(0));
    for (const auto& [wide, chunk] : CharacterChunks(sst, written)) {
      if (!wide || chunk.empty()) continue;
      const auto last = static_cast<char16_t>(xls::Get16(chunk, chunk.size() - 2));
      EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << c.name;
    }
    xls::SharedStrings again;
    again.Load(sst, std::vector<std::string_view>(written.begin(), written.end()));
    EXPECT_EQ(again.Text(again.Size() - 1), c.text) << c.name;
  }
}

// A workbook with a second table (damaged, or written by an odd program) reads the strings
// of both, numbered on from the first's.
TEST(XlsSharedStrings, SecondTableAddsItsStrings) {
  const std::string first = SstBody(2, Bytes({2, 0, 0, 'a', 'b', 1, 0, 0, 'c'}));
  const std::string second = SstBody(1, Bytes({1, 0, 1, 0x42, 0x30}));
  xls::SharedStrings strings;
  strings.Load(first, {});
  strings.Load(second, {});
  ASSERT_EQ(strings.Size(), 3u);
  EXPECT_EQ(strings.Utf8Text(0), "ab");
  EXPECT_EQ(strings.Utf8Text(1), "c");
  EXPECT_EQ(strings.Utf8Text(2), "\xE3\x81\x82");
}

// Adding a text the table already holds as a plain string gives its index; wide and 8-bit
// texts are told apart by their characters, not by how they are stored.
TEST(XlsSharedStrings, AddFindsPlainStringsOnly) {
  // The table reads its strings where they lie.
  const std::string sst = SstBody(3, Bytes({2, 0, 0, 'h', 'i', 2, 0, 1, 'h', 0, 'i', 0, 2, 0, 0x08, 1, 0,
                                            'r', 'u', 0, 0, 0, 0}));
  xls::SharedStrings strings;
  strings.Load(sst, {});
  ASSERT_EQ(strings.Size(), 3u);
  EXPECT_EQ(strings.Add(u"hi"), 0u);  // the first of two equal texts
  EXPECT_EQ(strings.Add(u"ru"), 3u);  // the rich one is not a plain string
  EXPECT_EQ(strings.Add(u"ru"), 3u);
  EXPECT_EQ(strings.Add(u"\u00e9\u3042"), 4u);
  EXPECT_EQ(strings.Utf8Text(4), "\xC3\xA9\xE3\x81\x82");
  EXPECT_TRUE(strings.Modified());
  // Many more: each new text is added once and found again, as the lookup grows.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5000; ++i) {
      const std::u16string text = u"text " + std::u16string(static_cast<std::size_t>(i % 7), u'\u3042') +
                                  std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                  std::u16string(static_cast<std::size_t>(i / 10), u'x');
      ASSERT_EQ(strings.Add(text), 5u + static_cast<uint32_t>(i)) << i;
    }
  EXPECT_EQ(strings.Size(), 5005u);
}

}  // namespace
