#pragma once
// Damage that knows nothing of the format: cut files, flipped bytes, zeroed or 0xFF runs.

#include "Mutant.h"

std::vector<Mutant> ByteMutants(const std::string& file, Rng& rng);
