/*
 * Turns a numeric or ISO date cell value into its cell text. FormatDateKind sorts the number
 * format into date, time, date-time, elapsed or none, by the format code when one is given and by
 * the built-in id otherwise. For a number, a date kind sends the serial to SerialText, and an
 * empty result from it, like no date kind, falls back to ShortestNumberText. IsoDateCellText
 * parses the ISO text to a serial first and, under a format without a date kind, uses the kind of
 * the value's own parts.
 */
#include "workbook/CellText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "workbook/IsoDate.h"

namespace {

// Plain decimal is used while the decimal exponent stays in this range.
constexpr int kPlainMinExponent = -9;
// 1e15 reads "1000000000000000" and 1e16 reads "1E+16"; 1e-9 reads "0.000000001" and 1e-10 reads
// "1E-10".
constexpr int kPlainMaxExponent = 15;

enum class DateKind { None, Date, DateTime, Time, Elapsed };

DateKind BuiltinDateKind(int numFmtId) {
  if (numFmtId >= 14 && numFmtId <= 17) return DateKind::Date;
  if (numFmtId >= 18 && numFmtId <= 21) return DateKind::Time;
  if (numFmtId == 22) return DateKind::DateTime;
  if (numFmtId == 45 || numFmtId == 47) return DateKind::Time;
  if (numFmtId == 46) return DateKind::Elapsed;
  // East Asian built-ins (era dates, "年月日" dates, "時分" times).
  if (numFmtId == 32 || numFmtId == 33) return DateKind::Time;
  // Ids 32 and 33 were already taken as times above, so only the rest of 27-36 become dates here.
  if ((numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58)) {
    return DateKind::Date;
  }
  return DateKind::None;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `word` must be given in lower case; callers keep pos below
// text.size(), so the subtraction cannot wrap.
bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowerAscii(text[pos + i]) != word[i]) return false;
  }
  return true;
}

// Reads the first section of a format code (the one for positive numbers) and sorts its
// date and time letters: y d g b e are dates, h s and AM/PM are times, m is minutes next
// to h or s and months otherwise, [h] [m] [s] are elapsed time.
DateKind CodeDateKind(std::string_view code) {
  std::vector<char> tokens;  // one per run of date/time letters
  bool elapsed = false;
  for (std::size_t i = 0; i < code.size();) {
    const char c = LowerAscii(code[i]);
    if (c == ';') break;
    if (c == '"') {
      const std::size_t end = code.find('"', i + 1);
      i = end == std::string_view::npos ? code.size() : end + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      i += 2;
    } else if (c == '[') {
      const std::size_t end = code.find(']', i + 1);
      const std::string_view inside =
          code.substr(i + 1, (end == std::string_view::npos ? code.size() : end) - i - 1);
      // Only brackets of one repeated letter count, as in [h] or [mm]; tags like [Red] are skipped
      // whole.
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos) {
        const char unit = LowerAscii(inside[0]);
        if (unit == 'h' || unit == 'm' || unit == 's') {
          elapsed = true;
          // 'M' marks elapsed minutes so the pass below counts them as time, never as months.
          tokens.push_back(unit == 'm' ? 'M' : unit);
        }
      }
      i = end == std::string_view::npos ? code.size() : end + 1;
    } else if (StartsWithNoCase(code, i, "general")) {
      i += 7;
    } else if (StartsWithNoCase(code, i, "am/pm")) {
      tokens.push_back('a');
      i += 5;
    } else if (StartsWithNoCase(code, i, "a/p")) {
      tokens.push_back('a');
      i += 3;
    } else if (c == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      i += 2;  // scientific notation
    } else if (c == 'y' || c == 'd' || c == 'g' || c == 'b' || c == 'e' || c == 'h' ||
               c == 's' || c == 'm') {
      while (i < code.size() && LowerAscii(code[i]) == c) ++i;
      tokens.push_back(c);
    } else {
      ++i;
    }
  }
  bool hasDate = false;
  bool hasTime = false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    switch (tokens[k]) {
      case 'h': case 's': case 'a': case 'M': hasTime = true; break;
      // An m after h or before s is minutes: h:mm and mm:ss are times, while yyyy-mm-dd keeps its
      // m as months.
      case 'm': {
        const bool afterHour = k > 0 && tokens[k - 1] == 'h';
        const bool beforeSecond = k + 1 < tokens.size() && tokens[k + 1] == 's';
        (afterHour || beforeSecond ? hasTime : hasDate) = true;
        break;
      }
      default: hasDate = true; break;
    }
  }
  // Elapsed wins, so [h]:mm:ss is elapsed rather than a time of day.
  if (elapsed) return DateKind::Elapsed;
  if (hasDate && hasTime) return DateKind::DateTime;
  if (hasDate) return DateKind::Date;
  if (hasTime) return DateKind::Time;
  return DateKind::None;
}

std::string Clock(long long hours, long long secondsOfHour) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", hours, secondsOfHour / 60,
                secondsOfHour % 60);
  return buf;
}

// The date and time text of a serial number, or "" when the format cannot show it.
std::string SerialText(double value, DateKind kind, bool date1904) {
  constexpr double kLastSerial = 2958466.0;  // 10000-01-01 in the 1900 system
  if (!std::isfinite(value) || std::fabs(value) >= kLastSerial) return {};
  // Rounded to the nearest second: 1.5 gives 129600 seconds, that is day 1 and 43200 seconds into
  // it, so 12:00:00.
  const long long totalSeconds = std::llround(value * 86400.0);
  // Elapsed time keeps the sign and shows the total hours unpadded: -0.25 reads "-6:00:00".
  if (kind == DateKind::Elapsed) {
    const long long magnitude = std::llabs(totalSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld", totalSeconds < 0 ? "-" : "",
                  magnitude / 3600, magnitude % 3600 / 60, magnitude % 60);
    return buf;
  }
  // A negative serial has no date or time of day; the empty result makes the caller show the
  // number instead.
  if (totalSeconds < 0) return {};
  const long long days = totalSeconds / 86400;
  const long long secondsOfDay = totalSeconds % 86400;
  const std::string time = Clock(secondsOfDay / 3600, secondsOfDay % 3600);
  if (kind == DateKind::Time) return time;

  using namespace std::chrono;
  std::string date;
  if (!date1904 && days == 60) {
    date = "1900-02-29";  // the day the 1900 system counts although it never was
  } else {
    // Counting from 1899-12-31 below day 60 makes day 1 read 1900-01-01; from day 61 the base
    // steps back a day past the counted day 60, so day 61 reads 1900-03-01.
    const sys_days base = date1904   ? sys_days{year{1904} / January / 1}
                          : days < 60 ? sys_days{year{1899} / December / 31}
                                      : sys_days{year{1899} / December / 30};
    const year_month_day ymd{base + std::chrono::days{days}};
    // kLastSerial bounds the 1900 system only; the later 1904 base lets high serials pass year
    // 9999, so they are refused here.
    if (static_cast<int>(ymd.year()) > 9999) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    date = buf;
  }
  return kind == DateKind::Date ? date : date + " " + time;
}

}  // namespace

std::string ShortestNumberText(double value) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return value < 0 ? "-#NUM!" : "#NUM!";
  if (value == 0) return "0";
  char buf[64];
  // With no precision given, to_chars writes the shortest form that reads back as exactly this
  // double.
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  // sci is "[-]d[.ddd]e(+|-)xx"
  const bool negative = sci[0] == '-';
  const std::size_t ePos = sci.find('e');
  std::string digits;
  // Collects the mantissa without sign or point: -1.5e+20 gives "15" with exponent 20.
  for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // The '+' is skipped because from_chars does not accept a leading plus sign.
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);

  std::string out = negative ? "-" : "";
  if (exponent >= kPlainMinExponent && exponent <= kPlainMaxExponent) {
    if (exponent >= 0) {
      const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
      // 1.5e3 pads "15" to four integer places, "1500"; 1.2345e2 splits into "123.45".
      if (digits.size() <= intDigits) {
        out += digits + std::string(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
      }
    } else {
      // 3.5e-7 gives "0." then six zeros then "35".
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp;
}

namespace {

DateKind FormatDateKind(int numFmtId, std::string_view formatCode) {
  return formatCode.empty() ? BuiltinDateKind(numFmtId) : CodeDateKind(formatCode);
}

}  // namespace

std::string IsoDateCellText(std::string_view iso, int numFmtId, std::string_view formatCode) {
  const std::optional<IsoDate> parsed = ParseIsoDate(iso);
  if (!parsed) return std::string(iso);
  const DateKind ownKind = parsed->hasDate && parsed->hasTime ? DateKind::DateTime
                           : parsed->hasDate                  ? DateKind::Date
                                                              : DateKind::Time;
  const DateKind formatKind = FormatDateKind(numFmtId, formatCode);
  // The ISO value is always placed in the 1900 date system.
  std::string text = SerialText(parsed->serial, formatKind != DateKind::None ? formatKind : ownKind, false);
  return text.empty() ? std::string(iso) : text;
}

std::string NumberCellText(double value, int numFmtId, std::string_view formatCode,
                           bool date1904) {
  const DateKind kind = FormatDateKind(numFmtId, formatCode);
  if (kind != DateKind::None) {
    std::string text = SerialText(value, kind, date1904);
    // A negative serial under a date format falls through to the plain number here.
    if (!text.empty()) return text;
  }
  return ShortestNumberText(value);
}
