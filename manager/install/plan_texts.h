#pragma once
#include <string>
#include <vector>

namespace trevn::manager {

// The texts joined with the list separator of the UI language (", " in English).
std::string join_comma(const std::vector<std::string>& texts);

// Today's local date as "2024-05-01": what names a new backup folder.
std::string today_text();

}  // namespace trevn::manager
