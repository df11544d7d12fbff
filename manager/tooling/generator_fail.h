#pragma once
#include <cstdint>
#include <string>

namespace trevn::cli {

// The refusal that stops a generator: the message without a file word, and the line of the
// declaration it is about. Only the generators throw it and only their dispatchers catch it;
// it never leaves this library.
struct Fail {
    std::string message;
    std::uint32_t line = 0;
};

}  // namespace trevn::cli
