#pragma once
// The built-in functions a .xls formula calls by number (PtgFunc, PtgFuncVar).

#include <cstdint>
#include <optional>
#include <string_view>

namespace xls {

struct BuiltInFunction {
  std::string_view name;
  // The number of arguments when it takes a fixed number (as PtgFunc calls it); -1 when it
  // takes a varying number, which PtgFuncVar gives.
  int fixedArgs = -1;
};

// The function of number `index`; nullopt for one this program does not know.
std::optional<BuiltInFunction> FunctionByIndex(uint16_t index);

}  // namespace xls
