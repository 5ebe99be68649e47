/*
 * Reads and writes OLE2 compound files through libgsf. CompoundFile wraps the caller's bytes
 * without copying them, finds top-level streams by name, and hands out views of stream bytes that
 * stay valid while it lives. Tree copies the whole storage tree into CompoundEntry values, within
 * limits on total bytes, entry count and depth. WriteCompoundFile writes such a tree into a new
 * container in memory, with other bytes in place of one stream.
 */
#include "workbook/xls/CompoundFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/Text.h"
#include "workbook/Workbook.h"

namespace xls {
namespace {

struct GObjectUnref {
  // g_object_unref must not be given null, and a failed libgsf call can leave these pointers
  // empty.
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Bounds against hostile containers: the whole content of a file read into memory never
// exceeds what a real workbook holds, and a storage tree never nests without end.
constexpr gsf_off_t kMaxTotalBytes = 512LL * 1024 * 1024;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxEntries = 100000;

// One budget is shared by the whole recursive read, so the limits apply to the tree as a whole
// rather than to each storage.
struct ReadBudget {
  gsf_off_t bytes = 0;
  std::size_t entries = 0;
};

bool IsStorage(GsfInput* entry) {
  // A child that is an infile but reports a negative child count is treated as a stream.
  return GSF_IS_INFILE(entry) && gsf_infile_num_children(GSF_INFILE(entry)) >= 0;
}

// Reads the entries of `storage` into `into`; the entry `leftOut` keeps no data.
void ReadStorage(GsfInfile* storage, CompoundEntry& into, int depth, ReadBudget& budget,
                 std::optional<std::size_t> leftOut = std::nullopt) {
  if (depth > kMaxDepth) throw EWorkbookError("The .xls container nests too deeply.");
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    if (++budget.entries > kMaxEntries)
      throw EWorkbookError("The .xls container has too many entries.");
    const char* name = gsf_infile_name_by_index(storage, i);
    GPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
    if (!child || !name) throw EWorkbookError("The .xls container has an unreadable entry.");
    CompoundEntry entry;
    entry.name = name;
    if (IsStorage(child.get())) {
      entry.isStorage = true;
      if (GSF_IS_INFILE_MSOLE(child.get()))
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), entry.classId.data());
      ReadStorage(GSF_INFILE(child.get()), entry, depth + 1, budget);
    } else if (leftOut != static_cast<std::size_t>(i)) {
      const gsf_off_t size = gsf_input_size(child.get());
      // The size is added before the check, so the stream that would take the running total past
      // 512 MiB is refused.
      budget.bytes += size;
      if (size < 0 || budget.bytes > kMaxTotalBytes)
        throw EWorkbookError("The .xls container is too large to open.");
      entry.data.resize(static_cast<std::size_t>(size));
      constexpr std::size_t kChunk = 1 << 16;
      for (std::size_t done = 0; done < entry.data.size();) {
        const std::size_t n = std::min(kChunk, entry.data.size() - done);
        if (!gsf_input_read(child.get(), n, reinterpret_cast<guint8*>(entry.data.data() + done)))
          throw EWorkbookError("The .xls container has a stream that cannot be read: " +
                               entry.name);
        done += n;
      }
    }
    into.children.push_back(std::move(entry));
  }
}

struct Replacement {
  const CompoundEntry* entry;
  std::string_view data;
};

void WriteStorage(GsfOutfile* storage, const CompoundEntry& entry, const Replacement& replace) {
  for (const CompoundEntry& child : entry.children) {
    GPtr<GsfOutput> out(gsf_outfile_new_child(storage, child.name.c_str(), child.isStorage));
    if (!out) throw EWorkbookError("Cannot write the .xls container entry " + child.name);
    bool ok = true;
    if (child.isStorage) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), child.classId.data());
      WriteStorage(GSF_OUTFILE(out.get()), child, replace);
    } else {
      // The replaced entry is matched by address, so `replaced` must point into the very tree
      // being written. An empty stream is created and closed without any write.
      const std::string_view data = &child == replace.entry ? replace.data : child.data;
      if (!data.empty())
        ok = gsf_output_write(out.get(), data.size(), reinterpret_cast<const guint8*>(data.data()));
    }
    // The close comes first in the expression, so every child is closed even when its write
    // failed, and either failure refuses.
    ok = gsf_output_close(out.get()) && ok;
    if (!ok) throw EWorkbookError("Cannot write the .xls container entry " + child.name);
  }
}

}  // namespace

const CompoundEntry* CompoundEntry::Child(std::string_view childName) const {
  for (const CompoundEntry& child : children)
    if (child.name == childName) return &child;
  return nullptr;
}

CompoundEntry* CompoundEntry::Child(std::string_view childName) {
  return const_cast<CompoundEntry*>(std::as_const(*this).Child(childName));
}

bool IsCompoundFile(std::string_view bytes) {
  static constexpr unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0,
                                                 0xA1, 0xB1, 0x1A, 0xE1};
  // Input shorter than the eight signature bytes is never a compound file.
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

struct CompoundFile::Handles {
  std::size_t containerSize = 0;
  GPtr<GsfInput> input;
  GPtr<GsfInfile> root;
  // Members are destroyed in reverse order: the kept streams first, then the root, then the input
  // they read from.
  std::vector<GPtr<GsfInput>> streamsRead;  // they own the bytes of streams not read in place
};

CompoundFile::CompoundFile(std::string_view bytes) : F(std::make_unique<Handles>()) {
  F->containerSize = bytes.size();
  // FALSE tells libgsf not to free the buffer, so the caller's bytes must outlive this object and
  // every view that Stream returns.
  F->input.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                      static_cast<gsf_off_t>(bytes.size()), FALSE));
  if (!F->input) throw EWorkbookError("Cannot read the .xls container.");
  GError* rawError = nullptr;
  F->root.reset(gsf_infile_msole_new(F->input.get(), &rawError));
  // Wrapping the error at once means it is freed whether or not opening failed.
  GErrorPtr error(rawError);
  if (!F->root) {
    throw EWorkbookError(std::string("The file is not a readable OLE2 compound file") +
                         (error ? std::string(": ") + error->message : std::string(".")));
  }
}

CompoundFile::~CompoundFile() = default;

std::optional<std::size_t> CompoundFile::FindStream(std::string_view name) const {
  const int count = gsf_infile_num_children(F->root.get());
  for (int i = 0; i < count; ++i) {
    const char* entryName = gsf_infile_name_by_index(F->root.get(), i);
    // Names are matched with SameText, and an entry of that name that is a storage is skipped in
    // favour of a later stream.
    if (!entryName || !SameText(entryName, name)) continue;
    GPtr<GsfInput> entry(gsf_infile_child_by_index(F->root.get(), i));
    if (entry && !IsStorage(entry.get())) return static_cast<std::size_t>(i);
  }
  return std::nullopt;
}

bool CompoundFile::HasEntry(std::string_view name) const {
  const int count = gsf_infile_num_children(F->root.get());
  for (int i = 0; i < count; ++i) {
    const char* entryName = gsf_infile_name_by_index(F->root.get(), i);
    // Unlike FindStream, this also counts a storage of that name.
    if (entryName && SameText(entryName, name)) return true;
  }
  return false;
}

std::string_view CompoundFile::Stream(std::size_t topLevelIndex) {
  GPtr<GsfInput> stream(gsf_infile_child_by_index(F->root.get(), static_cast<int>(topLevelIndex)));
  if (!stream || IsStorage(stream.get())) throw EWorkbookError("The .xls container has an unreadable entry.");
  const gsf_off_t size = gsf_input_size(stream.get());
  // A stream's sectors all lie in the file, so it is never larger.
  if (size < 0 || static_cast<std::size_t>(size) > F->containerSize)
    throw EWorkbookError("The .xls container is damaged: a stream is larger than the file.");
  if (size == 0) return {};
  // Without a buffer libgsf gives the bytes where they lie in memory, or assembles them in
  // a buffer of the stream object, which is kept for them.
  const guint8* data = gsf_input_read(stream.get(), static_cast<std::size_t>(size), nullptr);
  if (!data) throw EWorkbookError("The .xls container has a stream that cannot be read.");
  // The stream object is kept alive because the returned bytes may lie in its own buffer.
  F->streamsRead.push_back(std::move(stream));
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

CompoundEntry CompoundFile::Tree(std::optional<std::size_t> leftOut) const {
  CompoundEntry entry;
  entry.isStorage = true;
  gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(F->root.get()), entry.classId.data());
  ReadBudget budget;
  ReadStorage(F->root.get(), entry, 0, budget, leftOut);
  return entry;
}

// The tree holds copies of every stream, so the temporary CompoundFile can be released once the
// tree is built.
CompoundEntry ReadCompoundFile(std::string_view bytes) { return CompoundFile(bytes).Tree(); }

std::string WriteCompoundFile(const CompoundEntry& root, const CompoundEntry* replaced,
                              std::string_view replacement) {
  GPtr<GsfOutput> sink(gsf_output_memory_new());
  if (!sink) throw EWorkbookError("Cannot create the .xls container in memory.");
  {
    GPtr<GsfOutfile> file(gsf_outfile_msole_new(sink.get()));
    if (!file) throw EWorkbookError("Cannot create the .xls container.");
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file.get()), root.classId.data());
    WriteStorage(file.get(), root, Replacement{replaced, replacement});
    if (!gsf_output_close(GSF_OUTPUT(file.get())))
      throw EWorkbookError("Cannot finish the .xls container.");
  }
  // Closes the sink if it is still open, before its bytes and size are read.
  if (!gsf_output_is_closed(sink.get())) gsf_output_close(sink.get());
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
  const gsf_off_t size = gsf_output_size(sink.get());
  if (!bytes || size <= 0) throw EWorkbookError("Cannot finish the .xls container.");
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

}  // namespace xls
