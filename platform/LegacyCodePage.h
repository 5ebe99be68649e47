#pragma once
// The charset of legacy (non-Unicode) text files.

#include <string>

// The codeset that the user's locale names, when it names one that is not UTF-8; else the
// ANSI code page that Windows uses for the locale's language, in which a teacher's files
// from Windows are written (WINDOWS-1252 when the language has no other).
std::string LegacyCodePage();
