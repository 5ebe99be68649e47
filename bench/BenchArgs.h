#pragma once
// The command line every benchmark takes: --quick runs it on a small input in seconds (CI
// runs each benchmark that way, so one that no longer builds or runs is noticed).

#include <cstdlib>
#include <cstring>

// True when `flag` is one of the arguments.
inline bool HasFlag(int argc, char** argv, const char* flag) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], flag) == 0) return true;
  }
  return false;
}

inline bool QuickMode(int argc, char** argv) { return HasFlag(argc, argv, "--quick"); }

// The number that follows `flag`, or `otherwise` when it is not given.
inline int NumberAfter(int argc, char** argv, const char* flag, int otherwise) {
  for (int k = 1; k + 1 < argc; ++k) {
    if (std::strcmp(argv[k], flag) == 0) return std::atoi(argv[k + 1]);
  }
  return otherwise;
}
