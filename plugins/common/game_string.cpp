/*
 * Builds a string in the game's layout from a copy of the text. Texts up to the inline capacity
 * lie in the string itself; longer ones lie in a buffer the builder owns and the string only
 * points to.
 */
#include "plugins/common/game_string.h"

#include <cstring>

namespace trevn::kit {

GameStringBuilder::GameStringBuilder(std::string_view text) {
    string_.length = text.size();
    if (text.size() <= kGameStringInlineCapacity) {
        std::memcpy(string_.inline_text, text.data(), text.size());
        string_.inline_text[text.size()] = '\0';
        string_.capacity = kGameStringInlineCapacity;
        return;
    }
    heap_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(heap_.get(), text.data(), text.size());
    heap_[text.size()] = '\0';
    string_.pointer = heap_.get();
    string_.capacity = text.size();
}

}  // namespace trevn::kit
