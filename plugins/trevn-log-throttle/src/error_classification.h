#pragma once
// Sorting a message of the throttled logs into its group, once, when it first reaches the
// script-errors window: the file and line it names, the token, country or event target it is
// about, its context and the word to search the playset for. Every test is on the message's
// bytes, case-sensitive but for the markers "file:" and "line:".
#include <string>
#include <string_view>

#include "error_entry.h"

namespace log_throttle {

// The script file and line after the first "file:" and "line:" of the message.
void read_file_and_line(ErrorEntry& entry);
// Everything: the file and line, the group with its subject and word, then the context.
void classify_entry(ErrorEntry& entry);
// The text between `, Context: "` and its closing quote, and a search word taken from it when
// the entry has none yet.
void read_context(ErrorEntry& entry);
// The text between `marker` and the next double quote; empty when either is missing.
std::string quoted_after(std::string_view text, std::string_view marker);

}  // namespace log_throttle
