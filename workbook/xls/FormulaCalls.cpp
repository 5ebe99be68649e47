#include "workbook/xls/FormulaCalls.h"

#include <optional>

#include "workbook/xls/ByteIo.h"
#include "workbook/xls/FormulaTokens.h"
#include "workbook/xls/FunctionTable.h"

namespace xls {
namespace {

// The number of arguments of a function that always takes the same number, which a PtgFunc
// token calls without saying how many.
std::optional<std::size_t> FixedArguments(uint16_t function) {
  const std::optional<BuiltInFunction> known = FunctionByIndex(function);
  if (!known || known->fixedArgs < 0) return std::nullopt;
  return static_cast<std::size_t>(known->fixedArgs);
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
