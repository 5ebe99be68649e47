/*
 * Makes format-blind mutants of a file: cuts at fixed offsets, flips of random bytes, and runs of
 * 0x00 or 0xFF.
 */
#include "ByteMutants.h"

#include <algorithm>

std::vector<Mutant> ByteMutants(const std::string& file, Rng& rng) {
  std::vector<Mutant> mutants;
  const std::size_t size = file.size();
  // Cut inside the header, in the middle, and just before the end (a zip's directory).
  for (const std::size_t at : {std::size_t{5}, size / 2, size - 1, size - 30}) {
    // An offset past the end, as 5 on a smaller file, keeps the whole file.
    mutants.push_back({"truncated-at-" + std::to_string(at), file.substr(0, std::min(at, size))});
  }
  for (const std::size_t flips : {1, 16, 256}) {
    Mutant mutant{"flipped-" + std::to_string(flips) + "-bytes", file};
    for (std::size_t k = 0; k < flips; ++k) {
      // The mask is 1 plus a draw, never a bare zero draw.
      mutant.bytes[Pick(rng, size)] ^= static_cast<char>(1 + Pick(rng, 255));
    }
    mutants.push_back(std::move(mutant));
  }
  for (const char fill : {'\x00', '\xFF'}) {
    // The run is at most the file's size, and its start is drawn so the whole run fits.
    const std::size_t length = std::min<std::size_t>(size, 8 + Pick(rng, 512));
    const std::size_t at = Pick(rng, size - length + 1);
    Mutant mutant{"run-of-" + std::to_string(static_cast<unsigned char>(fill)) + "-at-" +
                      std::to_string(at),
                  file};
    std::fill_n(mutant.bytes.begin() + static_cast<std::ptrdiff_t>(at), length, fill);
    mutants.push_back(std::move(mutant));
  }
  return mutants;
}
