#pragma once
// Clock readings in the forms the log lines and file names use.

#include <chrono>
#include <cstdint>
#include <string>

std::string UtcTimestampMillis();   // "2025-03-01T14:25:09.087Z"
std::string UtcTimestampSeconds();  // "2025-03-01T14:25:09Z"
std::string LocalFileStamp();       // "20250301_142509_087", local time
// A 32-bit millisecond counter that wraps; elapsed time is unsigned subtraction.
std::uint32_t TickCount32();

// The same forms for a given instant; the fractions below the shown unit are cut off.
std::string FormatUtcMillis(std::chrono::system_clock::time_point time);
std::string FormatUtcSeconds(std::chrono::system_clock::time_point time);
// In the local time zone as the TZ variable stood when tzset() last ran.
std::string FormatLocalFileStamp(std::chrono::system_clock::time_point time);
