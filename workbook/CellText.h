#pragma once
// How a numeric cell reads as text, shared by every workbook format.
//
// The text of a cell, in every format:
// - a text cell: its text as it stands (rich text runs joined, phonetic guides left out,
//   the _xHHHH_ escapes of the file format decoded);
// - a number: its shortest decimal form that reads back as exactly the stored double:
//   plain decimal while the decimal exponent lies between -9 and 15 ("42", "0.1",
//   "-0.00000035", "1234567890123456"), else scientific with a capital E and a signed
//   exponent ("1.5E+20", "1E-10"); -0 reads "0";
// - a number in a date or time format: "yyyy-mm-dd" for a date-only format,
//   "yyyy-mm-dd hh:mm:ss" when the format has date and time parts, "hh:mm:ss" (time of day)
//   for a time-only format, and "h:mm:ss" with the total hours for an elapsed-time format
//   ([h], [m] or [s], e.g. "255:10:10"); seconds are rounded to the nearest one. The
//   serial day counts from 1899-12-30 in the 1900 date system (with its day 60,
//   "1900-02-29", kept as the file format has it) and from 1904-01-01 in the 1904 system.
//   A number outside the dates the format can show (negative, or after 9999-12-31) reads
//   as a plain number;
// - an ISO 8601 date cell ("2021-01-01T10:10:10"): by its number format as a number of
//   that date would read; in a format without dates, "yyyy-mm-dd hh:mm:ss" when the value
//   has date and time, "yyyy-mm-dd" for a date only and "hh:mm:ss" for a time only;
// - a Boolean: "TRUE" or "FALSE"; an error value as stored ("#N/A", "#DIV/0!", ...);
// - a number, Boolean, error or date stored as text in the file (as .xlsx stores them):
//   read without the white space around it, as other readers read it; text keeps its spaces;
// - a formula: its cached result by the rules above;
// - an empty cell: "".

#include <string>
#include <string_view>

// The shortest decimal text that reads back as exactly `value` ("0.1", "42", "-3.5E-7"
// style is not used: plain decimal up to a sensible length, else scientific "1.5E+20").
std::string ShortestNumberText(double value);

// A numeric cell as text: a date/time number format (built-in ids 14-22, 45-47, the East
// Asian built-in date and time ids 27-36 and 50-58, or a format code with date or time
// letters outside quotes and brackets) gives a readable date and time; every other format
// gives ShortestNumberText.
std::string NumberCellText(double value, int numFmtId, std::string_view formatCode,
                           bool date1904);

// An ISO 8601 date, date and time, or time of day as a cell text by the rules above; a value
// that is not one (or lies before 1900) reads as it stands.
std::string IsoDateCellText(std::string_view iso, int numFmtId, std::string_view formatCode);
