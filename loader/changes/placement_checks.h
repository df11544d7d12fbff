#pragma once
// The checks a change passes before the registry places it that need no registry: the words
// for a site and the decoding of the bytes an inline hook moves. The checks that read the
// registry's tables are members of ChangeRegistry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "loader/changes/change_records.h"

namespace trevn {

// The words for a site in overlap messages: the kind's name, or for an inline site the
// kinds present among its changes ("mid hook and function hook").
std::string describe_site(const ChangeSite& site);

// Decodes the game's original code at an inline hook's target; `stolen` receives the bytes
// the hook will move, or `text` the reason it cannot (not logged here).
ChangeStatus check_stolen_bytes(const uint8_t* code, size_t count, size_t& stolen,
                                std::string& text);

}  // namespace trevn
