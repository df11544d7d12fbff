#pragma once
// Numbers as texts where trevn::format's plain "{}" does not do: fixed decimals and hexadecimal
// digits. The game's numbers that plugins exchange are thousandths in 32-bit integers.
#include <cstdint>
#include <string>

namespace trevn::kit {

// `scaled` read as a number with `decimals` decimal places: (1250, 3) "1.250", (-5, 3)
// "-0.005", (42, 0) "42". Exact for every 64-bit value.
std::string fixed_text(std::int64_t scaled, unsigned decimals);

// The value rounded to `decimals` places (half away from zero), with exactly that many
// digits after the point (at most 30): (2.345, 2) "2.35", (-0.004, 2) "0.00". "nan", "inf"
// and "-inf" for those values.
std::string fixed_text(double value, unsigned decimals);

// Upper-case hexadecimal digits without a prefix, at least `min_digits` of them (zeros in
// front): (0x1A, 1) "1A", (0xFF00, 6) "00FF00".
std::string hex_digits(std::uint64_t value, unsigned min_digits = 1);

}  // namespace trevn::kit
