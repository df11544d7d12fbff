#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "manager/app/manager_app.h"
#include "manager/install/catalog.h"

namespace trevn::manager {

// The icon at the top left of a catalog card.
enum class CatalogIcon { misfit, check, update, none };

// What one catalog card says and offers for an installation; texts translated.
struct CatalogCard {
    CatalogIcon icon = CatalogIcon::none;
    std::string fit;           // why it does not fit (warning colour); empty when it fits
    std::string installation;  // "Installed.", "Not installed.", the versions
    bool update_line = false;  // the installation line is the accent update line
    std::string mod_line;      // an enabled mod carries it; empty when none does
    std::string action;        // "Install..." or "Update..."; empty for no button
    bool action_enabled = false;
    bool workshop_link = false;  // "Subscribe on Steam Workshop" is shown
};

// What the card of an entry shows. `can_check` tells that a diagnosis could check the plugins;
// `blocked` that changes are locked or a download runs.
CatalogCard catalog_card(const CatalogPlugin& entry, const ManagerApp::InstalledSummary& installed,
                         bool can_check, bool gog, bool blocked);

// The part of a zip URL after its last '/' (the whole URL without one).
std::string zip_file_name(std::string_view url);

// Host, owner and repository of a release download: the URL after "https://" up to its first
// "/releases/" (the whole rest without one).
std::string download_source(std::string_view url);

// Bytes as megabytes of 1,048,576 bytes with one decimal.
std::string megabytes_text(std::int64_t bytes);

}  // namespace trevn::manager
