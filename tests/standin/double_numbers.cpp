/*
 * Turns command-line arguments into checked values: option_number fetches the text through
 * option_value and hands it to whole_number, and the caller's value is written only when every
 * check has passed.
 */
#include "tests/standin/double_numbers.h"

namespace trevn::standin {

bool whole_number(const std::string& text, long long low, long long high, long long& value) {
    // More digits than any bound has (leading zeros aside) cannot be in range.
    if (text.empty() || text.size() > 18) return false;
    // Eighteen digits at most stay below 10^18, so this sum cannot overflow a long long.
    long long read = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        read = read * 10 + (c - '0');
    }
    if (read < low || read > high) return false;
    value = read;
    return true;
}

bool option_number(int argc, char** argv, int& i, long long low, long long high,
                   const std::string& what, long long& value, std::string& error) {
    // Copied before option_value moves i on, so the error names the option and not its value; i
    // stays moved even when the number is refused.
    const std::string name = argv[i];
    const std::string range = what + " from " + std::to_string(low) + " to " + std::to_string(high);
    std::string text;
    if (!option_value(argc, argv, i, range, text, error)) return false;
    if (whole_number(text, low, high, value)) return true;
    error = name + " " + text + ": not " + range;
    return false;
}

bool option_value(int argc, char** argv, int& i, const std::string& what, std::string& value,
                  std::string& error) {
    if (i + 1 >= argc) {
        error = std::string(argv[i]) + ": no value (" + what + ")";
        return false;
    }
    value = argv[++i];
    return true;
}

}  // namespace trevn::standin
