#include "workbook/xlsx/ZipRewrite.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "workbook/Workbook.h"

namespace xlsx {

namespace {

// The level spreadsheet programs use by default: a small file, written quickly (libzip
// would otherwise deflate at its slowest level).
constexpr zip_uint32_t kCompressionLevel = 6;

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

struct ZipError {
  zip_error_t error;
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
};

[[noreturn]] void Fail(const std::string& what, zip_error_t* error) {
  throw EWorkbookError("Cannot build the workbook copy: " + what + " (" +
                       zip_error_strerror(error) + ")");
}

// A writable in-memory archive over a malloc'ed copy of `bytes` (libzip 1.7 frees the
// buffer it read once it has written the new archive, even when told the caller owns it).
struct MemoryArchive {
  SourcePtr source;
  ArchivePtr archive;

  MemoryArchive(const std::string& bytes, int flags) {
    ZipError error;
    void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
    if (!bytes.empty() && !copy) throw EWorkbookError("Cannot build the workbook copy: out of memory");
    if (copy) std::memcpy(copy, bytes.data(), bytes.size());
    source.reset(zip_source_buffer_create(copy, bytes.size(), 1, &error.error));
    if (!source) {
      std::free(copy);
      Fail("buffer", &error.error);
    }
    archive.reset(zip_open_from_source(source.get(), flags, &error.error));
    if (!archive) Fail("opening the archive", &error.error);
    zip_source_keep(source.get());  // the source outlives the archive handle
  }

  // Writes the archive into its source and returns what it wrote.
  std::string Close() {
    if (zip_close(archive.get()) != 0) Fail("writing", zip_get_error(archive.get()));
    archive.release();  // closed successfully: the handle is gone
    std::string result;
    if (zip_source_is_deleted(source.get())) return result;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source.get(), &stat) != 0 || zip_source_open(source.get()) != 0) {
      Fail("reading the result", zip_source_error(source.get()));
    }
    result.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(source.get(), result.data(), result.size());
    zip_source_close(source.get());
    if (got != static_cast<zip_int64_t>(result.size())) Fail("reading the result", zip_source_error(source.get()));
    return result;
  }
};

// The new entries deflated at kCompressionLevel in an archive of their own: libzip
// honours the level for new entries only, and copies their compressed bytes as they are.
std::string DeflatedEntries(const std::map<std::string, std::string>& entries) {
  MemoryArchive scratch({}, ZIP_CREATE | ZIP_TRUNCATE);
  for (const auto& [name, contents] : entries) {
    zip_source_t* data = zip_source_buffer(scratch.archive.get(), contents.data(), contents.size(), 0);
    const zip_int64_t index = data ? zip_file_add(scratch.archive.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      Fail("entry " + name, zip_get_error(scratch.archive.get()));
    }
    if (zip_set_file_compression(scratch.archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 kCompressionLevel) != 0) {
      Fail("entry " + name, zip_get_error(scratch.archive.get()));
    }
  }
  return scratch.Close();
}

}  // namespace

std::string RewriteZip(const std::string& archive,
                       const std::map<std::string, std::string>& replacedEntries,
                       const std::set<std::string>& removedEntries) {
  if (replacedEntries.empty() && removedEntries.empty()) return archive;
  std::unique_ptr<MemoryArchive> deflated;
  if (!replacedEntries.empty()) {
    deflated = std::make_unique<MemoryArchive>(DeflatedEntries(replacedEntries), ZIP_RDONLY);
  }
  MemoryArchive target(archive, 0);
  zip_t* za = target.archive.get();

  for (const auto& [name, contents] : replacedEntries) {
    zip_t* from = deflated->archive.get();
    const zip_int64_t fromIndex = zip_name_locate(from, name.c_str(), 0);
    zip_source_t* data = fromIndex < 0 ? nullptr
                                       : zip_source_zip(za, from, static_cast<zip_uint64_t>(fromIndex),
                                                        ZIP_FL_COMPRESSED, 0, -1);
    if (!data) Fail("entry " + name, zip_get_error(za));
    const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
    const bool ok = index >= 0 ? zip_file_replace(za, static_cast<zip_uint64_t>(index), data, 0) == 0
                               : zip_file_add(za, name.c_str(), data, ZIP_FL_ENC_UTF_8) >= 0;
    if (!ok) {
      zip_source_free(data);
      Fail("entry " + name, zip_get_error(za));
    }
  }
  for (const std::string& name : removedEntries) {
    const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
    if (index >= 0 && zip_delete(za, static_cast<zip_uint64_t>(index)) != 0) {
      Fail("removing " + name, zip_get_error(za));
    }
  }
  return target.Close();
}

}  // namespace xlsx
