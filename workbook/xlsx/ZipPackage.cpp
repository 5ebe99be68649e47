#include "workbook/xlsx/ZipPackage.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "workbook/Workbook.h"
#include "workbook/xlsx/XmlEncoding.h"

namespace xlsx {

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// What a parsed part takes beyond its text, which the parser keeps in place: a tree node
// for each element ("<" that opens one) and each run of text (">" followed by anything but
// "<"), an attribute record for each "=".
constexpr std::uint64_t kNodeCost = 64;
constexpr std::uint64_t kAttributeCost = 40;

// Deflate makes at most about 1,032 bytes of each byte it stores.
constexpr std::uint64_t kMostDeflateGives = 1032;

// The high bit of each byte of `word` that equals `c`, and no other bit.
std::uint64_t BytesEqual(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t y = word ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

// How many bytes a mask of BytesEqual marks (a count without a library call).
std::uint64_t MarkedBytes(std::uint64_t mask) { return ((mask >> 7) * 0x0101010101010101ull) >> 56; }

// The memory a part will cost once read and parsed, counted chunk by chunk in one pass,
// eight bytes at a time.
class ParseCost {
 public:
  void Add(std::string_view chunk) {
    if (chunk.empty()) return;
    // A mark is settled by the character after it, which may open the next chunk.
    Settle(chunk[0]);
    const char* text = chunk.data();
    const std::size_t size = chunk.size();
    std::size_t k = 0;
    for (; k + 8 < size; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, text + k, 8);  // little-endian: byte k + j in bits 8j to 8j + 7
      const char after = text[k + 8];
      const std::uint64_t open = BytesEqual(word, '<'), close = BytesEqual(word, '>');
      // Each byte's mark, moved onto the byte before it.
      const std::uint64_t slashAfter = (BytesEqual(word, '/') >> 8) | (after == '/' ? 1ull << 63 : 0);
      const std::uint64_t openAfter = (open >> 8) | (after == '<' ? 1ull << 63 : 0);
      FNodes += MarkedBytes(open & ~slashAfter) + MarkedBytes(close & ~openAfter);
      FAttributes += MarkedBytes(BytesEqual(word, '='));
    }
    for (; k + 1 < size; ++k) {
      FPending = text[k];
      FAttributes += text[k] == '=';
      Settle(text[k + 1]);
    }
    FPending = text[size - 1];
    FAttributes += text[size - 1] == '=';
    FBytes += size;
  }
  // A mark at the very end is charged as a node.
  std::uint64_t Total() const {
    return FBytes + (FNodes + (FPending == '<' || FPending == '>')) * kNodeCost + FAttributes * kAttributeCost;
  }

 private:
  // Charges the pending character as a node when what follows it makes it one.
  void Settle(char next) {
    FNodes += (FPending == '<' && next != '/') || (FPending == '>' && next != '<');
    FPending = '\0';
  }

  std::uint64_t FBytes = 0, FNodes = 0, FAttributes = 0;
  char FPending = '\0';
};

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

ZipPackage::ZipPackage(std::shared_ptr<const std::string> bytes, std::uint64_t budget)
    : FBytes(std::move(bytes)), FBudget(budget) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(FBytes->data(), FBytes->size(), 0, &error);
  if (source) FArchive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!FArchive) {
    if (source) zip_source_free(source);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw EWorkbookError("The file is not a readable zip archive (" + reason + ")");
  }
  zip_error_fini(&error);
}

ZipPackage::~ZipPackage() { zip_discard(FArchive); }

std::optional<std::string> ZipPackage::EntryName(const std::string& partName) const {
  zip_int64_t index = zip_name_locate(FArchive, partName.c_str(), 0);
  if (index < 0) index = zip_name_locate(FArchive, partName.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  const char* name = zip_get_name(FArchive, static_cast<zip_uint64_t>(index), 0);
  return name ? std::optional<std::string>(name) : std::nullopt;
}

std::optional<std::string> ZipPackage::ReadIfPresent(const std::string& partName) {
  if (!Has(partName)) return std::nullopt;
  return Read(partName);
}

std::string ZipPackage::Read(const std::string& partName) { return ReadCharged(partName).text; }

ZipPackage::ChargedPart ZipPackage::ReadCharged(const std::string& partName) {
  const std::optional<std::string> name = EntryName(partName);
  if (!name) throw EWorkbookError("The workbook has no part " + partName);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(FArchive, name->c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    throw EWorkbookError("The workbook part " + partName + " cannot be read");
  }
  const auto tooLarge = [&] {
    return EWorkbookError("The workbook part " + partName + " is too large (" +
                          std::to_string(stat.size) + " bytes uncompressed)");
  };
  if (stat.size > FBudget.Left()) throw tooLarge();
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(FArchive, name->c_str(), 0));
  if (!file) {
    throw EWorkbookError("The workbook part " + partName + " cannot be opened (" +
                         ZipErrorText(zip_error_code_zip(zip_get_error(FArchive))) + ")");
  }
  // Charged chunk by chunk, so a part that only claims to be large, or is made of markup
  // that would cost far more than its bytes, costs little. Room for the size it claims is
  // reserved when deflate could give that much (the text is then never copied while it
  // grows); that room is only address space until it is filled.
  std::string data;
  const std::size_t declared = static_cast<std::size_t>(stat.size);
  if ((stat.valid & ZIP_STAT_COMP_SIZE) && declared / kMostDeflateGives <= stat.comp_size) data.reserve(declared);
  std::size_t filled = 0;
  ParseCost cost;
  while (filled < declared) {
    const std::size_t chunk = std::min<std::size_t>(declared - filled, 1u << 20);
    data.resize(filled + chunk);
    const zip_int64_t got = zip_fread(file.get(), data.data() + filled, chunk);
    if (got < 0) {
      throw EWorkbookError("The workbook part " + partName + " is damaged (" +
                           zip_error_strerror(zip_file_get_error(file.get())) + ")");
    }
    if (got == 0) break;
    cost.Add(std::string_view(data).substr(filled, static_cast<std::size_t>(got)));
    if (cost.Total() > FBudget.Left()) throw tooLarge();
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  char extra = 0;
  if (filled != declared || zip_fread(file.get(), &extra, 1) != 0) {
    throw EWorkbookError("The workbook part " + partName + " does not have its declared size");
  }
  // A part in a legacy encoding is held as UTF-8 from here on.
  const std::optional<std::uint64_t> grown =
      DecodeDeclaredEncoding(data, partName, FBudget.Left() - std::min(FBudget.Left(), cost.Total()));
  if (!grown) throw tooLarge();
  FBudget.Charge(cost.Total() + *grown, partName);
  return {std::move(data), cost.Total() + *grown};
}

}  // namespace xlsx
