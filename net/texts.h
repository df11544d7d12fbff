#pragma once
// The player's language of the network library's own texts (its error texts). The library
// holds no tables of texts: those belong to the programs that show them, which hand it their
// lookup once at their start. Until then every text stays English.
namespace trevn::net {

// From an English text to its translation, a text that lives as long as the process.
using Translate = const char* (*)(const char* english);

// Sets the lookup; null puts English back. Safe from any thread.
void set_translation(Translate translate);

// `english` in the player's language through the lookup set, or `english` itself.
const char* translated(const char* english);

// Marks a literal as a text that is translated where it is used. Returns it unchanged.
constexpr const char* text_key(const char* english) {
    return english;
}

}  // namespace trevn::net
