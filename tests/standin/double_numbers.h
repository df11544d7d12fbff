#pragma once
// The values the double's options take: any text, or a whole number written in decimal digits
// alone, in a range. A sign, a unit, a fraction or a word makes a text no number: read as atoi
// reads it, "2min" would be 2 and "soon" 0, and a mistyped bound would silently shorten a wait.
#include <string>

namespace trevn::standin {

// Whether `text` is a whole number from `low` to `high` (both at least 0) in decimal digits
// alone; its value in `value` when it is.
bool whole_number(const std::string& text, long long low, long long high, long long& value);

// Reads the value of the option argv[i] (moving i on to it) with whole_number; false with why
// in `error`: "NAME VALUE: not WHAT from LOW to HIGH", or "NAME: no value (WHAT from LOW to
// HIGH)" when it is the last argument.
bool option_number(int argc, char** argv, int& i, long long low, long long high,
                   const std::string& what, long long& value, std::string& error);

// Reads the value of the option argv[i] (moving i on to it), whatever its text; false with why
// in `error`, "NAME: no value (WHAT)", when it is the last argument: an option left without
// its value must not start the game as if it had not been given.
bool option_value(int argc, char** argv, int& i, const std::string& what, std::string& value,
                  std::string& error);

}  // namespace trevn::standin
