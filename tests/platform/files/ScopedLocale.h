#pragma once
// The locale's character set for the scope.

#include <optional>
#include <string>

#include "tests/support/ScopedEnv.h"

// The three variables that decide the locale's character set.
struct ScopedLocale {
  explicit ScopedLocale(const std::optional<std::string>& lang,
                        const std::optional<std::string>& lcCtype = std::nullopt,
                        const std::optional<std::string>& lcAll = std::nullopt)
      : LcAll("LC_ALL", lcAll), LcCtype("LC_CTYPE", lcCtype), Lang("LANG", lang) {}
  ScopedEnv LcAll;
  ScopedEnv LcCtype;
  ScopedEnv Lang;
};
