#pragma once
// Clock readings in the forms the log lines and file names use.

#include <cstdint>
#include <string>

std::string UtcTimestampMillis();   // "2025-03-01T14:25:09.087Z"
std::string UtcTimestampSeconds();  // "2025-03-01T14:25:09Z"
std::string LocalFileStamp();       // "20250301_142509_087", local time
// A 32-bit millisecond counter that wraps; elapsed time is unsigned subtraction.
std::uint32_t TickCount32();
