#pragma once
// The search of the playset's script files for the word a message is about: every line that
// holds it, told apart as the places that define (or save) it and those that use it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "error_entry.h"
#include "playset.h"

namespace log_throttle {

// The folders searched for a kind of word, relative to each layer; none for kind 0.
std::vector<std::string_view> search_folders(std::uint8_t kind);

// Every layer's search folders in playset order, their .txt files (subfolders included, links
// not followed) but those a later layer's replace_path replaces. Hits name the line; at most
// six definitions, then uses, up to ten hits.
SearchResult search_playset(const std::vector<PlaysetLayer>& layers, std::string_view word,
                            std::uint8_t kind);

// Whether the occurrence of a word at `position` of a line's code part (the text before its
// '#'), at brace depth `depth`, defines the word: saves an event target (kind 1), gives an
// event its id or name (kind 2), or opens a mission's block (kind 3).
bool is_definition(std::string_view code, std::size_t position, std::size_t word_length,
                   std::int64_t depth, std::uint8_t kind);

}  // namespace log_throttle
