/*
 * Builds the export copy's path by putting "2" before the last extension. Only '/' counts as a
 * separator.
 */
#include "app/WorkbookCopyName.h"

std::string WorkbookCopyName(const std::string& sourcePath) {
  const std::size_t nameStart = sourcePath.find_last_of('/');
  const std::size_t dot = sourcePath.find_last_of('.');
  // A dot in a folder name does not count: "/a.b/c" gives "/a.b/c2".
  const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
  if (!hasExtension) return sourcePath + "2";
  return sourcePath.substr(0, dot) + "2" + sourcePath.substr(dot);
}
