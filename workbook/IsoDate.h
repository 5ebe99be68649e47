#pragma once
// ISO 8601 dates and times, as workbooks that store dates as text write them.

#include <optional>
#include <string_view>

struct IsoDate {
  double serial = 0;  // days in the 1900 date system, the time of day as a fraction
  bool hasDate = false;
  bool hasTime = false;
};

// "yyyy-mm-dd", "yyyy-mm-ddThh:mm[:ss[.fff]]" (a blank for the T, a zone suffix ignored),
// or "hh:mm[:ss[.fff]]"; nullopt for anything else, and for a date before 1900.
std::optional<IsoDate> ParseIsoDate(std::string_view text);
