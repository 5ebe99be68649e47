#pragma once
// Environment changes that a test undoes when it ends.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets (or, with std::nullopt, unsets) one environment variable for the scope.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
      : FName(std::move(name)) {
    if (const char* old = std::getenv(FName.c_str())) FOld = old;
    Apply(value);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
  ~ScopedEnvironmentVariable() { Apply(FOld); }

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(FName.c_str(), value->c_str(), 1);
    } else {
      unsetenv(FName.c_str());
    }
  }

  std::string FName;
  std::optional<std::string> FOld;
};

// The three variables that decide the locale's character set.
struct ScopedLocale {
  explicit ScopedLocale(const std::optional<std::string>& lang,
                        const std::optional<std::string>& lcCtype = std::nullopt,
                        const std::optional<std::string>& lcAll = std::nullopt)
      : LcAll("LC_ALL", lcAll), LcCtype("LC_CTYPE", lcCtype), Lang("LANG", lang) {}
  ScopedEnvironmentVariable LcAll;
  ScopedEnvironmentVariable LcCtype;
  ScopedEnvironmentVariable Lang;
};

// A time zone for the scope; the C library reads TZ again at both ends.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) : FTz("TZ", tz) { tzset(); }

 private:
  struct TzsetWhenDestroyed {
    ~TzsetWhenDestroyed() { tzset(); }
  };
  // Members are destroyed in reverse order: TZ is restored first, then read again.
  TzsetWhenDestroyed FTzset;
  ScopedEnvironmentVariable FTz;
};
