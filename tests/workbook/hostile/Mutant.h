#pragma once
// A damaged copy of a workbook, and the generator every mutation draws from. The same file
// and the same seed give the same mutants, so a fault found once is found again.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

struct Mutant {
  std::string name;  // what was done, e.g. "truncated-at-1234"
  std::string bytes;
};

using Rng = std::mt19937;

// A number in [0, n), n > 0.
inline std::size_t Pick(Rng& rng, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

template <typename T>
const T& PickOne(Rng& rng, const std::vector<T>& items) {
  return items[Pick(rng, items.size())];
}
