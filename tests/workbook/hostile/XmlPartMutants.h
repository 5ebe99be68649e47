#pragma once
// Damage inside the XML parts of an .xlsx/.xlsm package: the archive stays sound and the
// parts say things a reader must not trust (cells off the sheet, indexes past their
// tables, broken formulas and ranges, relationships leading nowhere, tags left open).

#include "Mutant.h"
#include "XlsxTestSupport.h"

std::vector<Mutant> XmlPartMutants(const ZipEntries& entries, Rng& rng);
