#pragma once
// The streams of an OLE2 compound file (an .xls), read and written back with libgsf, so a
// test can damage one stream and keep the container sound.

#include <string>
#include <vector>

struct Ole2Entry {
  std::string name;
  bool isStorage = false;
  std::string data;                 // a stream's bytes
  std::vector<Ole2Entry> children;  // a storage's entries
};

// Raises std::runtime_error when the bytes are not a readable compound file.
Ole2Entry ReadOle2(const std::string& bytes);
std::string WriteOle2(const Ole2Entry& root);

// The top-level stream of that name, or nullptr.
Ole2Entry* TopStream(Ole2Entry& root, const std::string& name);
