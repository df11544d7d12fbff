#include "tests/standin/double_numbers.h"

namespace trevn::standin {

bool whole_number(const std::string& text, long long low, long long high, long long& value) {
    // More digits than any bound has (leading zeros aside) cannot be in range.
    if (text.empty() || text.size() > 18) return false;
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
    const std::string name = argv[i];
    const std::string range = what + " from " + std::to_string(low) + " to " + std::to_string(high);
    if (i + 1 >= argc) {
        error = name + ": no value (" + range + ")";
        return false;
    }
    const std::string text = argv[++i];
    if (whole_number(text, low, high, value)) return true;
    error = name + " " + text + ": not " + range;
    return false;
}

}  // namespace trevn::standin
