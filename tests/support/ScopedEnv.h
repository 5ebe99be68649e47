#pragma once
// Environment changes that a test undoes when it ends.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets (or, with std::nullopt, unsets) one environment variable and restores the old value
// on destruction.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
    if (const char* old = std::getenv(FName.c_str())) FOld = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(FOld); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) const {
    if (value) {
      setenv(FName.c_str(), value->c_str(), 1);
    } else {
      unsetenv(FName.c_str());
    }
  }

  std::string FName;
  std::optional<std::string> FOld;
};

// A time zone (a POSIX TZ text) for the scope; the C library reads TZ again at both ends.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) : FTz("TZ", tz) { tzset(); }

 private:
  struct TzsetWhenDestroyed {
    ~TzsetWhenDestroyed() { tzset(); }
  };
  // Members are destroyed in reverse order: TZ is restored first, then read again.
  TzsetWhenDestroyed FTzset;
  ScopedEnv FTz;
};
