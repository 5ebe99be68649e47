#pragma once
// Damage inside the Workbook stream of an .xls: the compound file stays sound and the
// records lie (lengths, cell positions, indexes into the string table and the styles,
// stream positions, formula tokens).

#include "Mutant.h"

std::vector<Mutant> BiffMutants(const std::string& file, Rng& rng);
