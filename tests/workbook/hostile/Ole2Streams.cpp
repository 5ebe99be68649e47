/*
 * Turns an OLE2 compound file held in memory into a tree of Ole2Entry and back again, using
 * libgsf. ReadOle2 opens the bytes as a compound file and walks each storage recursively, copying
 * the bytes of every stream. WriteOle2 builds a new compound file in memory from such a tree,
 * writing children in vector order. TopStream looks up a stream directly under the root by name.
 * Every GObject is held in a GPtr, so it is unreferenced on return and when a runtime_error leaves
 * a walk.
 */
#include "Ole2Streams.h"

#include <gsf/gsf.h>

#include <memory>
#include <stdexcept>

namespace {

// Deleter for GPtr: drops one GObject reference when the pointer is destroyed.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

void ReadChildren(GsfInfile* storage, Ole2Entry& into) {
  for (int k = 0; k < gsf_infile_num_children(storage); ++k) {
    GPtr<GsfInput> child(gsf_infile_child_by_index(storage, k));
    if (!child) throw std::runtime_error("unreadable compound file entry");
    Ole2Entry entry{gsf_infile_name_by_index(storage, k), false, {}, {}};
    // A child is treated as a storage only when it is a GsfInfile and reports a non-negative child
    // count; anything else is read as a stream.
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      entry.isStorage = true;
      ReadChildren(GSF_INFILE(child.get()), entry);
    } else {
      entry.data.resize(static_cast<std::size_t>(gsf_input_size(child.get())));
      // An empty stream gets an empty string and is never read, so gsf_input_read is only asked
      // for bytes that exist.
      if (!entry.data.empty() &&
          !gsf_input_read(child.get(), entry.data.size(), reinterpret_cast<guint8*>(entry.data.data()))) {
        throw std::runtime_error("unreadable compound file stream");
      }
    }
    into.children.push_back(std::move(entry));
  }
}

void WriteChildren(GsfOutfile* storage, const Ole2Entry& from) {
  for (const Ole2Entry& entry : from.children) {
    // The last argument makes libgsf create a storage or a stream, following the entry's isStorage
    // flag.
    GPtr<GsfOutput> child(gsf_outfile_new_child(storage, entry.name.c_str(), entry.isStorage));
    if (entry.isStorage) {
      WriteChildren(GSF_OUTFILE(child.get()), entry);
    } else {
      gsf_output_write(child.get(), entry.data.size(), reinterpret_cast<const guint8*>(entry.data.data()));
    }
    // The child is closed before GPtr unreferences it, so its content is final before the next
    // sibling is created.
    gsf_output_close(child.get());
  }
}

}  // namespace

Ole2Entry ReadOle2(const std::string& bytes) {
  GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                            static_cast<gsf_off_t>(bytes.size()), FALSE));
  GError* error = nullptr;
  GPtr<GsfInfile> root(gsf_infile_msole_new(input.get(), &error));
  // The error detail is discarded; failure is reported only through the null root below.
  if (error) g_error_free(error);
  if (!root) throw std::runtime_error("not a compound file");
  // The root's name and storage flag are fixed here and are not read from the file.
  Ole2Entry entry{"Root Entry", true, {}, {}};
  ReadChildren(root.get(), entry);
  return entry;
}

std::string WriteOle2(const Ole2Entry& root) {
  GPtr<GsfOutput> sink(gsf_output_memory_new());
  {
    // The inner scope closes and releases the outfile before the sink's bytes are read, so the
    // whole container has been written into the sink by then.
    GPtr<GsfOutfile> file(gsf_outfile_msole_new(sink.get()));
    WriteChildren(file.get(), root);
    gsf_output_close(GSF_OUTPUT(file.get()));
  }
  // The sink is closed here only if closing the outfile did not already close it.
  if (!gsf_output_is_closed(sink.get())) gsf_output_close(sink.get());
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(gsf_output_size(sink.get())));
}

// Only the root's direct children are searched and storages are skipped; with duplicate names, the
// first match is returned.
Ole2Entry* TopStream(Ole2Entry& root, const std::string& name) {
  for (Ole2Entry& entry : root.children) {
    if (!entry.isStorage && entry.name == name) return &entry;
  }
  return nullptr;
}
