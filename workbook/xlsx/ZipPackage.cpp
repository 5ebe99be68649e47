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

// Deflate makes at most about 1,032 bytes of each byte it stores.
constexpr std::uint64_t kMostDeflateGives = 1032;

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

ZipPackage::ZipPackage(std::shared_ptr<const std::string> bytes, std::shared_ptr<MemoryBudget> pool)
    : FBudget(std::move(pool)), FBytes(std::move(bytes)) {
  FBudget.Charge(FBytes->size(), "file");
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
  // Charged as it grows, so a part that only claims to be large costs little. Room for the
  // size it claims is taken at once when deflate could give that much (the text is then
  // never copied while it grows).
  std::string data;
  HeldCharge charged(FBudget, partName);
  const std::size_t declared = static_cast<std::size_t>(stat.size);
  if ((stat.valid & ZIP_STAT_COMP_SIZE) && declared / kMostDeflateGives <= stat.comp_size) {
    charged.GrowTo(declared);
    data.reserve(declared);
  }
  std::size_t filled = 0;
  while (filled < declared) {
    const std::size_t chunk = std::min<std::size_t>(declared - filled, 1u << 20);
    // Grown as a string grows, charged before it is: the old room and the new are held at
    // once while the text moves.
    if (filled + chunk > data.capacity()) {
      const std::uint64_t grown = std::max<std::uint64_t>(filled + chunk, 2 * data.capacity());
      const TransientCharge moving(FBudget, grown, partName);
      data.reserve(static_cast<std::size_t>(grown));
    }
    charged.GrowTo(data.capacity());
    data.resize(filled + chunk);
    const zip_int64_t got = zip_fread(file.get(), data.data() + filled, chunk);
    if (got < 0) {
      throw EWorkbookError("The workbook part " + partName + " is damaged (" +
                           zip_error_strerror(zip_file_get_error(file.get())) + ")");
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  char extra = 0;
  if (filled != declared || zip_fread(file.get(), &extra, 1) != 0) {
    throw EWorkbookError("The workbook part " + partName + " does not have its declared size");
  }
  // A part in a legacy encoding is held as UTF-8 from here on: the decoded text, made
  // beside the bytes, may take what is left.
  const std::optional<std::uint64_t> grown = DecodeDeclaredEncoding(data, partName, FBudget.Left());
  if (!grown || *grown > FBudget.Left()) throw tooLarge();
  charged.Add(*grown);
  return {std::move(data), charged.Release()};
}

}  // namespace xlsx
