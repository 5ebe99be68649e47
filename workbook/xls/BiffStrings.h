#pragma once
// BIFF8 Unicode strings, including those that continue into CONTINUE records, and the
// workbook's shared string table (SST with its EXTSST index).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/xls/BiffRecords.h"

namespace xls {

// Reads the body of a record and of the CONTINUE records after it as one sequence. Where
// character data runs into the next CONTINUE, that record restarts with a flags byte that
// says whether the characters go on as 8-bit or 16-bit; other data simply goes on.
class ContinuedReader {
 public:
  explicit ContinuedReader(std::vector<std::string_view> fragments);

  bool AtEnd();
  uint8_t Byte();
  uint16_t U16();
  uint32_t U32();
  std::string Bytes(std::size_t count);
  std::u16string Chars(std::size_t count, bool highByte);

 private:
  std::size_t Available();  // in the current fragment, after moving past exhausted ones

  std::vector<std::string_view> FFragments;
  std::size_t FIndex = 0;
  std::size_t FPos = 0;
};

// XLUnicodeString: 16-bit character count, flags, characters.
std::u16string ReadUnicodeString(ContinuedReader& reader);
std::u16string ReadUnicodeString(std::string_view data, std::size_t pos);

// XLUnicodeString bytes of `text`: 8-bit when every character is below U+0100.
std::string UnicodeStringBytes(std::u16string_view text);

struct SharedString {
  std::u16string text;
  std::string runs;  // formatting runs, 4 bytes each, kept as they are
  std::string ext;   // phonetic data (ExtRst), kept as it is
  bool hasRuns = false;
  bool hasExt = false;
};

class SharedStrings {
 public:
  // `sst` is the SST record's body, `continues` its CONTINUE bodies. The declared counts
  // are not trusted: the strings are read until the data ends.
  void Load(std::string_view sst, const std::vector<std::string_view>& continues);

  std::size_t Size() const { return FItems.size(); }
  const SharedString& At(std::size_t index) const { return FItems[index]; }

  // The index of a plain string with this text, added when the table has none.
  uint32_t Add(const std::u16string& text);
  // Keeps the total reference count that the SST declares in step with the cells.
  void CountReference(int delta) { FTotal += delta; }
  bool Modified() const { return FModified; }

  // The SST, its CONTINUE records and a matching EXTSST, as the records that start at
  // `streamPos` in the Workbook stream.
  std::string Write(uint32_t streamPos) const;

 private:
  std::vector<SharedString> FItems;
  std::unordered_map<std::u16string, uint32_t> FPlainIndex;
  bool FIndexed = false;
  int64_t FTotal = 0;
  bool FModified = false;
};

}  // namespace xls
