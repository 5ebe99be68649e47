#pragma once
// How a numeric cell reads as text, shared by every workbook format.

#include <string>
#include <string_view>

// The shortest decimal text that reads back as exactly `value` ("0.1", "42", "-3.5E-7"
// style is not used: plain decimal up to a sensible length, else scientific "1.5E+20").
std::string ShortestNumberText(double value);

// A numeric cell as text: a date/time number format (built-in ids 14-22, 45-47 or a
// format code with date or time letters outside quotes and brackets) gives a readable
// date and time; every other format gives ShortestNumberText.
std::string NumberCellText(double value, int numFmtId, std::string_view formatCode,
                           bool date1904);
