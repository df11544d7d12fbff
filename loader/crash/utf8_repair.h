#pragma once
// Texts that reach a crash report from memory nobody checked (a module's export directory, a
// plugin's crash note) are made valid UTF-8 in place, so that strict JSON readers keep the
// report.
#include <cstddef>

namespace trevn {

// Replaces every byte that does not start a complete, valid UTF-8 sequence (overlong forms,
// surrogates and code points above U+10FFFF included) by "?", keeping the length.
void repair_utf8(char* text, size_t length);

}  // namespace trevn
