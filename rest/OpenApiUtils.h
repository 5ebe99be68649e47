#pragma once
// Text helpers of the REST runtime: URL encoding, Base64, and ISO 8601 date-times.
//
// A date-time is a double: days since 1899-12-30 00:00, the time of day as the fraction.
// Before that day the whole part counts the days back and the fraction is still the time of
// that day (-1.25 is 1899-12-29 06:00). Values hold milliseconds; years run from 1 to 9999.

#include <cstdint>
#include <string>
#include <vector>

// Every byte of the text's UTF-8 form except A-Z a-z 0-9 - . _ ~ ! ' ( ) * becomes %XX.
std::string PercentEncode(const std::string& Text);
// Appends "name=value" to `Query`, both percent-encoded, after "&" when `Query` is not empty.
void AppendQueryParam(std::string& Query, const std::string& Name, const std::string& Value);
std::string BoolToParam(bool Value);

// Standard alphabet with "=" padding, no line breaks.
std::string EncodeBase64(const std::vector<uint8_t>& Bytes);
// Reads the standard and the URL-safe alphabet; the padding may be left off, and a single
// character left over after the last group of four is ignored, whatever it is. Other text
// that is not Base64 raises EConvertError.
std::vector<uint8_t> DecodeBase64(const std::string& Text);

// What TryISOToDateTime does with a time zone designator ("Z", "+hh:mm", "-hhmm").
enum TTimeZoneMode {
  zmError,    // a text that names a zone is rejected
  zmIgnore,   // the zone is ignored: the value is the clock time as written
  zmAsUTC,    // the result is UTC; a text without a zone is taken as local time
  zmAsLocal,  // the result is local time; a text without a zone is taken as local already
};

std::string DateToISO(double Value);  // "yyyy-mm-dd"
std::string TimeToISO(double Value);  // "hh:nn:ss.zzz"
// Local date-time in, UTC text out: "yyyy-mm-ddThh:nn:ss.zzzZ".
std::string DateTimeToISO(double Value);

// The local time zone's offset in force at the given local (UTC) time is removed (applied).
double LocalToUTC(double Value);
double UTCToLocal(double Value);

// "yyyy-mm-dd" or "yyyymmdd", "hh:nn[:ss[.f...]]" or "hhnn[ss[.f...]]" with an optional
// zone, or both joined by "T". The empty text is valid and gives 0. On false `Value` must
// not be used. An offset beyond 23 hours or 59 minutes raises EConvertError in the modes
// that apply it.
bool TryISOToDateTime(const std::string& Text, double& Value, TTimeZoneMode Mode);
// TryISOToDateTime in zmAsLocal; a rejected text raises EConvertError.
double ISOToDateTime(const std::string& Text);
double ISOToDate(const std::string& Text);
