#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/environment/game_folder.h"
#include "manager/environment/system_facts.h"
#include "manager/install/catalog.h"
#include "manager/install/package.h"
#include "manager/net/release_check.h"
#include "manager/net/requests.h"

namespace trevn::manager {

// The services of the installation, catalog, network and game-environment code that the
// manager's shell calls. Each member starts as that code's own function; a test puts a fake
// in its place (and restores it), so the shell can be exercised without them.
struct Neighbours {
    std::function<std::optional<Package>(std::string& error)> load_package = manager::load_package;
    std::function<std::optional<std::vector<CatalogPlugin>>(std::string& error)>
        load_builtin_catalog = manager::load_builtin_catalog;
    std::function<std::optional<ProductVersion>(const std::filesystem::path&)>
        read_product_version = trevn::read_product_version;
    std::function<GameFolder(const std::filesystem::path&)> check_game_folder =
        manager::check_game_folder;
    std::function<net::ReleaseCheck(std::wstring_view user_agent)> check_release =
        net::check_release;
    std::function<void()> abort_all_requests = net::abort_all_requests;
};

// The process-wide set the shell calls through.
Neighbours& neighbours();

}  // namespace trevn::manager
