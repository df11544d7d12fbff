#pragma once
#include <map>
#include <optional>
#include <string>

#include "core/formats/retired_move.h"
#include "core/formats/trevn_toml.h"
#include "core/plan/trust_toml.h"

namespace trevn {

struct PluginInventory;

// The player's files as one start reads them.
struct PlayerChoices {
    TrevnToml trevn_toml;
    TrustToml trust;
    // The raw values file of every plugin whose settings declare retired settings; no text
    // when the file is missing, unreadable or too large.
    std::map<std::string, std::optional<std::string>, std::less<>> settings_texts;
    // Why such a values file that is there could not be read (unreadable or too large): its
    // retired settings are left for a start that can read it.
    std::map<std::string, std::string, std::less<>> settings_unreadable;
    RetiredMovedRecords retired_moved;
};

// Reads trevn.toml, trust.toml, retired-moved.toml and the values files the plan needs, as
// they are on disk now.
PlayerChoices load_player_choices(const PluginInventory& inventory);
// The same with a trevn.toml the caller has already read.
PlayerChoices load_player_choices(const PluginInventory& inventory, TrevnToml trevn_toml);

}  // namespace trevn
