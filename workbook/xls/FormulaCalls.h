#pragma once
// The function calls of a parsed formula (BIFF8 token array) and the tokens of each of
// their arguments, found by following the formula's stack of operands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace xls {

// An argument of a call, and what it is when it is one plain thing.
struct Operand {
  enum class Kind {
    kOther,      // computed, or a value that is not a number
    kReference,  // one reference or defined name token, maybe in parentheses
    kNumber,     // a number written in the formula (PtgInt or PtgNum), maybe negated
    kMissing,    // an argument left out
    kUnknown,    // computed from a function this reader does not know the arguments of
  };
  Kind kind = Kind::kOther;
  std::size_t token = 0;  // a reference's or a number's token
  bool negative = false;  // a number followed by a unary minus
};

struct FunctionCall {
  uint16_t function = 0;  // its number (iftab); the top bit set for a command
  std::vector<Operand> args;
};

// Every function call of the formula, inner calls before the calls around them. nullopt
// for tokens this reader cannot walk.
std::optional<std::vector<FunctionCall>> FunctionCalls(std::string_view rgce);

// The value of a kNumber operand, its sign included.
double NumberValue(std::string_view rgce, const Operand& number);

}  // namespace xls
