#pragma once
// The tokens of a parsed formula (BIFF8 token array): their kinds and sizes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xls {

// Operand tokens come in three classes (0x20, 0x40, 0x60); this is the 0x20 form. Tokens
// from 0x80 on do not exist and map to 0, which no size is known for.
uint8_t BaseToken(uint8_t ptg);

// The size of the token at `pos`; 0 for one this reader does not know.
std::size_t TokenSize(std::string_view rgce, std::size_t pos);

// Whether every token of the formula has a known size that ends inside it.
bool TokensWalkable(std::string_view rgce);

}  // namespace xls
