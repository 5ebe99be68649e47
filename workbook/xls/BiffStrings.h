#pragma once
// BIFF8 Unicode strings, including those that continue into CONTINUE records, and the
// workbook's shared string table (SST with its EXTSST index).

#include <cstdint>
#include <span>
#include <optional>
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
  // A place in the sequence: a record and a byte in its body.
  struct Position {
    std::size_t fragment = 0;
    std::size_t offset = 0;
  };

  // Reads `fragments`, which must outlive the reader, from the start or from `start` on.
  explicit ContinuedReader(std::span<const std::string_view> fragments);
  ContinuedReader(std::span<const std::string_view> fragments, Position start);

  bool AtEnd();
  // Where the next byte is read (past exhausted records).
  Position Here();
  uint8_t Byte();
  uint16_t U16();
  uint32_t U32();
  void AppendBytes(std::string& out, std::size_t count);
  void Skip(std::size_t count);
  std::u16string Chars(std::size_t count, bool highByte);
  void AppendChars(std::u16string& out, std::size_t count, bool highByte);
  void SkipChars(std::size_t count, bool highByte);
  // The bytes of the next `count` characters when they lie whole in the current record,
  // read past; else empty, nothing read.
  std::string_view CharBytesInRecord(std::size_t count, bool highByte);

 private:
  std::size_t Available();  // in the current fragment, after moving past exhausted ones
  // Calls take(bytes, n, wide) for each run of the `count` characters within one record.
  template <class Take>
  void ReadChars(std::size_t count, bool highByte, Take&& take);
  // Calls take(bytes) for each run of the next `count` bytes within one record.
  template <class Take>
  void ReadBytes(std::size_t count, Take&& take);

  std::span<const std::string_view> FFragments;
  std::size_t FIndex = 0;
  std::size_t FPos = 0;
};

// XLUnicodeString: 16-bit character count, flags, characters.
std::u16string ReadUnicodeString(ContinuedReader& reader);
std::u16string ReadUnicodeString(std::string_view data, std::size_t pos);
// A string whose character count the record keeps elsewhere: at `pos` its flags, then
// `count` characters. Raises EWorkbookError when the record is too short for them.
std::u16string ReadCountedChars(std::string_view data, std::size_t pos, std::size_t count);

// XLUnicodeString bytes of `text`: 8-bit when every character is below U+0100.
std::string UnicodeStringBytes(std::u16string_view text);

class SharedStrings {
 public:
  // `sst` is the SST record's body, `continues` its CONTINUE bodies. The strings are read
  // where they lie, so those bytes must outlive the table. The declared counts are not
  // trusted: the strings are read until the data ends.
  void Load(std::string_view sst, const std::vector<std::string_view>& continues);

  std::size_t Size() const { return FStarts.size() + FAddedEnds.size(); }
  std::u16string Text(std::size_t index) const;
  std::string Utf8Text(std::size_t index) const;
  // A string as its record stores it (its header, characters, formatting runs and phonetic
  // data): strings stored alike are equal. nullopt where it does not lie whole in one record.
  std::optional<std::string_view> StoredBytes(std::size_t index) const;

  // The index of a plain string with this text, added when the table has none.
  uint32_t Add(std::u16string_view text);
  // Keeps the total reference count that the SST declares in step with the cells.
  void CountReference(int delta) { FTotal += delta; }
  uint32_t DeclaredTotal() const;
  bool Modified() const { return !FAddedEnds.empty(); }

  // The SST, its CONTINUE records and a matching EXTSST, as the records that start at
  // `streamPos` in the Workbook stream.
  std::string Write(uint32_t streamPos) const;

 private:
  class StoredChars;
  StoredChars CharsOf(std::size_t index) const;
  void IndexPlainStrings();
  // The slot of the plain string whose `length` code units are those unitAt(i) gives, or
  // the empty slot where it would go.
  template <class UnitAt>
  std::size_t Probe(uint32_t hash, std::size_t length, UnitAt unitAt) const;
  void InsertSlot(uint32_t index, uint32_t hash);

  // The loaded strings stay in the records: each one's start, packed (PackedStart).
  std::vector<std::string_view> FFragments;
  std::vector<uint32_t> FStarts;
  // Strings added since, one after another: the end of each in FAddedChars.
  std::u16string FAddedChars;
  std::vector<uint32_t> FAddedEnds;
  // The plain strings by the hash of their text, an open-addressing table (no allocation
  // per string); built on the first Add.
  struct Slot {
    uint32_t item = UINT32_MAX;  // UINT32_MAX: empty
    uint32_t hash = 0;
  };
  std::vector<Slot> FSlots;
  std::size_t FSlotsUsed = 0;
  bool FIndexed = false;
  int64_t FTotal = 0;
};

}  // namespace xls
