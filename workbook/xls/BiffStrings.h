#pragma once
// BIFF8 Unicode strings, including those that continue into CONTINUE records, and the
// workbook's shared string table (SST with its EXTSST index).

#include <cstdint>
#include <string>
#include <string_view>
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
  void AppendBytes(std::string& out, std::size_t count);
  // Appends `count` characters to `out` as they are stored: one byte each while all of them
  // are 8-bit, else UTF-16LE, widening what this call appended before. Returns whether
  // they are wide.
  bool AppendCharBytes(std::string& out, std::size_t count, bool highByte);

 private:
  std::size_t Available();  // in the current fragment, after moving past exhausted ones
  // Calls take(bytes, n, wide) for each run of the `count` characters within one record.
  template <class Take>
  void ReadChars(std::size_t count, bool highByte, Take&& take);

  std::vector<std::string_view> FFragments;
  std::size_t FIndex = 0;
  std::size_t FPos = 0;
};

// XLUnicodeString: 16-bit character count, flags, characters.
std::u16string ReadUnicodeString(ContinuedReader& reader);
std::u16string ReadUnicodeString(std::string_view data, std::size_t pos);

// XLUnicodeString bytes of `text`: 8-bit when every character is below U+0100.
std::string UnicodeStringBytes(std::u16string_view text);

class SharedStrings {
 public:
  // `sst` is the SST record's body, `continues` its CONTINUE bodies. The declared counts
  // are not trusted: the strings are read until the data ends.
  void Load(std::string_view sst, const std::vector<std::string_view>& continues);

  std::size_t Size() const { return FItems.size(); }
  std::u16string Text(std::size_t index) const;
  std::string Utf8Text(std::size_t index) const;

  // The index of a plain string with this text, added when the table has none.
  uint32_t Add(std::u16string_view text);
  // Keeps the total reference count that the SST declares in step with the cells.
  void CountReference(int delta) { FTotal += delta; }
  uint32_t DeclaredTotal() const;
  bool Modified() const { return FModified; }

  // The SST, its CONTINUE records and a matching EXTSST, as the records that start at
  // `streamPos` in the Workbook stream.
  std::string Write(uint32_t streamPos) const;

 private:
  // Where one string's parts lie in the pools.
  struct Item {
    uint32_t textAt = 0, textLength = 0;  // in FChars: characters, bytes for each when wide
    uint32_t runsAt = 0, runsLength = 0;  // in FBytes: formatting runs, 4 bytes each
    uint32_t extAt = 0, extLength = 0;    // in FBytes: phonetic data (ExtRst)
    bool wide = false;                    // UTF-16LE, else one byte (U+0000-U+00FF) each
    bool hasRuns = false;
    bool hasExt = false;
  };
  void AppendText(std::size_t index, std::u16string& out) const;
  std::string_view Extra(uint32_t at, uint32_t length) const {
    return std::string_view(FBytes).substr(at, length);
  }
  char16_t Unit(const Item& item, std::size_t i) const;
  void IndexPlainStrings();
  // The slot of the plain string whose `length` code units are those unitAt(i) gives, or
  // the empty slot where it would go.
  template <class UnitAt>
  std::size_t Probe(uint32_t hash, std::size_t length, UnitAt unitAt) const;
  void InsertSlot(uint32_t index, uint32_t hash);

  // Every string's characters one after another, and their formatting runs and phonetic
  // data, kept as they are: a few large buffers instead of one allocation per string.
  std::string FChars;
  std::string FBytes;
  std::vector<Item> FItems;
  // The plain strings by the hash of their text, an open-addressing table over FItems
  // (no allocation per string); built on the first Add.
  struct Slot {
    uint32_t item = UINT32_MAX;  // UINT32_MAX: empty
    uint32_t hash = 0;
  };
  std::vector<Slot> FSlots;
  std::size_t FSlotsUsed = 0;
  bool FIndexed = false;
  int64_t FTotal = 0;
  bool FModified = false;
};

}  // namespace xls
