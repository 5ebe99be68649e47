#pragma once
// A case of a parameterised test that carries its own name. The name ends the test's name
// (pass CaseName as the fourth argument of INSTANTIATE_TEST_SUITE_P) and is what a failure
// prints for the case, where GoogleTest would otherwise dump the case's raw bytes.

#include <ostream>
#include <string>

struct TNamedCase {
  const char* Name;

  friend std::ostream& operator<<(std::ostream& os, const TNamedCase& c) { return os << c.Name; }
};

inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.Name); };
