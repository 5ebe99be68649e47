#include "workbook/xls/FormulaCalls.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaTokens.h"

namespace xls {
namespace {

// The functions that always take the same number of arguments, which a PtgFunc token
// calls without saying how many: (number, arguments).
constexpr std::pair<uint16_t, uint8_t> kFixedArguments[] = {
    {2, 1}, {3, 1}, {10, 0}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 0}, {20, 1}, {21, 1}, {22, 1},
    {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 2}, {30, 2}, {31, 3}, {32, 1}, {33, 1}, {34, 0}, {35, 0},
    {38, 1}, {39, 2}, {40, 3}, {41, 3}, {42, 3}, {43, 3}, {44, 3}, {45, 3}, {47, 3}, {48, 2}, {61, 3},
    {63, 0}, {65, 3}, {66, 3}, {67, 1}, {68, 1}, {69, 1}, {71, 1}, {72, 1}, {73, 1}, {74, 0}, {75, 1},
    {76, 1}, {77, 1}, {83, 1}, {86, 1}, {92, 4}, {97, 2}, {98, 1}, {99, 1}, {105, 1}, {111, 1},
    {112, 1}, {113, 1}, {114, 1}, {117, 2}, {118, 1}, {119, 4}, {121, 1}, {126, 1}, {127, 1},
    {128, 1}, {129, 1}, {130, 1}, {131, 1}, {140, 1}, {141, 1}, {142, 3}, {143, 4}, {162, 1},
    {163, 1}, {164, 1}, {165, 2}, {184, 1}, {189, 3}, {190, 1}, {195, 3}, {196, 3}, {198, 1},
    {199, 3}, {207, 4}, {210, 3}, {211, 1}, {212, 2}, {213, 2}, {214, 1}, {215, 1}, {221, 0},
    {229, 1}, {230, 1}, {231, 1}, {232, 1}, {233, 1}, {234, 1}, {235, 3}, {244, 1}, {252, 2},
    {261, 1}, {271, 1}, {273, 4}, {274, 2}, {275, 2}, {276, 2}, {277, 3}, {278, 3}, {279, 1},
    {280, 3}, {281, 3}, {282, 3}, {283, 1}, {284, 1}, {285, 2}, {286, 4}, {287, 3}, {288, 2},
    {289, 4}, {290, 3}, {291, 3}, {292, 3}, {293, 4}, {294, 1}, {295, 3}, {296, 1}, {297, 3},
    {298, 1}, {299, 2}, {300, 3}, {301, 3}, {302, 4}, {303, 2}, {304, 2}, {305, 2}, {306, 2},
    {307, 2}, {308, 2}, {309, 3}, {310, 2}, {311, 2}, {312, 2}, {313, 2}, {314, 2}, {315, 2},
    {316, 4}, {325, 2}, {326, 2}, {327, 2}, {328, 2}, {331, 2}, {332, 2}, {337, 2}, {342, 1},
    {343, 1}, {346, 2}, {347, 1}, {350, 4}, {351, 3}, {352, 1}, {353, 2}, {358, 2}, {360, 1},
    {368, 1}, {369, 1}, {370, 1}, {371, 1}, {372, 1}, {373, 1}, {374, 1}, {375, 1}, {376, 1},
    {377, 1}, {378, 1},
};

std::optional<std::size_t> FixedArguments(uint16_t function) {
  const auto found = std::lower_bound(std::begin(kFixedArguments), std::end(kFixedArguments), function,
                                      [](const auto& entry, uint16_t f) { return entry.first < f; });
  if (found == std::end(kFixedArguments) || found->first != function) return std::nullopt;
  return found->second;
}

// The operands a formula's tokens leave on its stack so far. Once a call of a function
// whose arguments are unknown took some of them, those below it are unknown too.
class OperandStack {
 public:
  void Push(Operand operand) { FItems.push_back(operand); }
  Operand Pop() {
    if (FItems.empty()) return {Operand::Kind::kUnknown};
    const Operand top = FItems.back();
    FItems.pop_back();
    return top;
  }
  // Replaces the top `count` operands by a computed one.
  void Compute(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Pop();
    Push({});
  }
  std::vector<Operand> PopArgs(std::size_t count) {
    std::vector<Operand> args(count);
    for (std::size_t i = count; i > 0; --i) args[i - 1] = Pop();
    return args;
  }
  // A call that took an unknown number of operands.
  void Lose() {
    FItems.clear();
    Push({Operand::Kind::kUnknown});
  }

 private:
  std::vector<Operand> FItems;
};

}  // namespace

std::optional<std::vector<FunctionCall>> FunctionCalls(std::string_view rgce) {
  if (!TokensWalkable(rgce)) return std::nullopt;
  std::vector<FunctionCall> calls;
  OperandStack stack;
  auto call = [&](uint16_t function, std::size_t count) {
    calls.push_back({function, stack.PopArgs(count)});
    stack.Push({});
  };
  for (std::size_t pos = 0; pos < rgce.size(); pos += TokenSize(rgce, pos)) {
    const uint8_t base = BaseToken(static_cast<uint8_t>(rgce[pos]));
    switch (base) {
      case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
      case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
        stack.Compute(2);  // binary operators
        break;
      case 0x12: case 0x14: stack.Compute(1); break;  // unary plus, percent
      case 0x13: {                                     // unary minus
        Operand operand = stack.Pop();
        if (operand.kind == Operand::Kind::kNumber && !operand.negative) operand.negative = true;
        else operand = {};
        stack.Push(operand);
        break;
      }
      case 0x15: break;  // parentheses leave their operand as it is
      case 0x16: stack.Push({Operand::Kind::kMissing}); break;
      case 0x19:  // PtgAttr: only SUM of one argument computes; the others steer or space
        if (rgce[pos + 1] & 0x10) stack.Compute(1);
        break;
      case 0x1E: case 0x1F: stack.Push({Operand::Kind::kNumber, pos}); break;
      case 0x21: {
        const uint16_t function = Get16(rgce, pos + 1);
        if (const auto count = FixedArguments(function)) call(function, *count);
        else stack.Lose();
        break;
      }
      case 0x22: call(Get16(rgce, pos + 2), Get8(rgce, pos + 1) & 0x7F); break;
      case 0x23: case 0x24: case 0x25: case 0x2C: case 0x2D: case 0x39: case 0x3A: case 0x3B:
        stack.Push({Operand::Kind::kReference, pos});
        break;
      // The PtgMem tokens only say how long the reference expression after them is.
      case 0x26: case 0x27: case 0x28: case 0x29: case 0x2E: case 0x2F: break;
      default: stack.Push({}); break;  // other values, references already invalid
    }
  }
  return calls;
}

double NumberValue(std::string_view rgce, const Operand& number) {
  const double value = BaseToken(Get8(rgce, number.token)) == 0x1E ? Get16(rgce, number.token + 1)
                                                                   : GetDouble(rgce, number.token + 1);
  return number.negative ? -value : value;
}

}  // namespace xls
