#include "workbook/IsoDate.h"

#include <charconv>
#include <chrono>

namespace {

// Reads `count` decimal digits at `pos`, advancing it.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (text.size() - pos < count) return std::nullopt;
  int value = 0;
  for (std::size_t k = 0; k < count; ++k, ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
    value = value * 10 + (text[pos] - '0');
  }
  return value;
}

}  // namespace

std::optional<IsoDate> ParseIsoDate(std::string_view text) {
  IsoDate parsed;
  std::size_t pos = 0;
  if (text.size() >= 10 && text[4] == '-') {
    const auto y = Digits(text, pos, 4);
    if (!y || text[pos++] != '-') return std::nullopt;
    const auto m = Digits(text, pos, 2);
    if (!m || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const auto d = Digits(text, pos, 2);
    if (!d) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    if (!ymd.ok() || *y < 1900) return std::nullopt;
    // The 1900 system counts a 29 February 1900 that never was: later days are one further.
    const sys_days base = ymd < year{1900} / March / 1 ? sys_days{year{1899} / December / 31}
                                                      : sys_days{year{1899} / December / 30};
    parsed.serial = static_cast<double>((sys_days{ymd} - base).count());
    parsed.hasDate = true;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) ++pos;
  }
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    const auto h = Digits(text, pos, 2);
    if (!h || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    const auto mi = Digits(text, pos, 2);
    if (!mi) return std::nullopt;
    double seconds = 0;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      const std::size_t start = pos;
      while (pos < text.size() && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.')) ++pos;
      const auto [end, error] = std::from_chars(text.data() + start, text.data() + pos, seconds);
      if (error != std::errc() || end != text.data() + pos) return std::nullopt;
    }
    if (*h > 24 || *mi > 59 || seconds >= 61) return std::nullopt;
    parsed.serial += (*h * 3600.0 + *mi * 60.0 + seconds) / 86400.0;
    parsed.hasTime = true;
  }
  const std::string_view zone = text.substr(pos);
  if (!(zone.empty() || zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && zone.size() <= 6))) {
    return std::nullopt;
  }
  if (!parsed.hasDate && !parsed.hasTime) return std::nullopt;
  return parsed;
}

