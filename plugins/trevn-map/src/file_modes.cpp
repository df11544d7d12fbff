#include "file_modes.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/base/text.h"
#include "game_world.h"
#include "map_state.h"
#include "modes_service.h"
#include "trevn/trevn.hpp"

namespace trevn_map {
namespace {

constexpr const char* kPluginId = "trevn-map";

void log_file_messages(const std::vector<std::string>& messages) {
    const trevn::Host host;
    for (const std::string& message : messages)
        host.log(TREVN_LOG_WARNING, "map mode file {}", message);
}

std::vector<const files::Mode*> registered_modes(const FileModes& modes) {
    std::vector<const files::Mode*> out;
    out.reserve(modes.list.size());
    for (const auto& mode : modes.list) out.push_back(&mode->mode);
    return out;
}

}  // namespace

void FileMode::update_legend() {
    std::vector<LegendEntry> entries;
    if (mode.legend) {
        for (files::LegendRow& row : files::legend_rows(mode))
            entries.push_back({row.colour, std::move(row.text)});
    }
    record->set_legend_entries(std::move(entries));
}

FileMode* file_mode_of(const ModeRecord* record) {
    if (record == nullptr || record->tooltip != &file_mode_tooltip) return nullptr;
    return static_cast<FileMode*>(record->user);
}

void register_file_modes(const TrevnGameApi* game) {
    MapState& state = map_state();
    if (state.file_modes.asked) return;
    state.file_modes.asked = true;
    const trevn::Host host;
    const char* folder = nullptr;
    if (game != nullptr && game->size >= kGameTableWithUserDir && game->user_dir != nullptr)
        folder = game->user_dir();
    if (folder == nullptr || folder[0] == '\0') {
        host.log(TREVN_LOG_INFO,
                 "map modes from files need trevn-game 1.24.0 (user_dir): none read");
        return;
    }
    FileModes& file_modes = state.file_modes;
    try {
        file_modes.user_folder = trevn::wide_from_utf8(folder);
        std::vector<std::string> messages;
        const std::vector<files::ModeFile> listed =
            files::list_mode_files(file_modes.user_folder, messages);
        file_modes.stamps = files::file_stamps(listed);
        std::vector<files::Mode> modes = files::read_mode_files(listed, messages);
        log_file_messages(messages);
        file_modes.list.reserve(modes.size());
        for (files::Mode& mode : modes) {
            auto file_mode = std::make_unique<FileMode>();
            const std::string id = std::string(kPluginId) + "." + mode.name;
            TrevnMapModeInfo info{};
            info.size = sizeof(TrevnMapModeInfo);
            info.tab = static_cast<uint32_t>(mode.tab);
            info.id = id.c_str();
            info.label = mode.label.c_str();
            info.description = mode.description.empty() ? nullptr : mode.description.c_str();
            info.sprite = mode.sprite.empty() ? nullptr : mode.sprite.c_str();
            info.tooltip = &file_mode_tooltip;
            info.user = file_mode.get();
            const Registration made = state.registry.register_mode(info, state.utf8);
            if (made.result != TREVN_OK) {
                host.log(TREVN_LOG_WARNING, "{}:{}: {} is not registered: {}", mode.file, mode.line,
                         id, made.reason);
                continue;
            }
            file_mode->record = made.record;
            file_mode->mode = std::move(mode);
            file_mode->update_legend();
            host.log(TREVN_LOG_INFO, "mode {} from {} borrows map mode {} (tab {}, {} rules)", id,
                     file_mode->mode.file, made.record->number, made.record->tab,
                     file_mode->mode.rules.size());
            file_modes.list.push_back(std::move(file_mode));
        }
    } catch (const std::bad_alloc&) {
        host.log(TREVN_LOG_WARNING, "map modes from files: out of memory while reading them");
    }
}

void colour_file_mode(FileMode& mode) {
    MapState& state = map_state();
    if (state.world == nullptr) return;
    const uint64_t generation = state.registry.generation();
    mode.evaluator.reset();
    FileModes& file_modes = state.file_modes;
    if (!file_modes.world) file_modes.world = std::make_unique<files::GameWorld>(state.world);
    mode.evaluator = std::make_unique<files::Evaluator>(mode.mode, *file_modes.world);
    if (!mode.warned) {
        const trevn::Host host;
        for (const std::string& modifier : mode.evaluator->unknown_modifiers())
            host.log(TREVN_LOG_WARNING, "{}: the game has no modifier {}; its rule never passes",
                     mode.mode.file, modifier);
        mode.warned = true;
    }
    const std::vector<uint32_t> colours = files::province_colors(*mode.evaluator);
    store_checked_colours(*mode.record, colours.data(), static_cast<uint32_t>(colours.size()),
                          generation);
}

void reread_changed_files() {
    FileModes& file_modes = map_state().file_modes;
    if (file_modes.list.empty() || file_modes.user_folder.empty()) return;
    std::vector<std::string> messages;
    const std::vector<files::ModeFile> listed =
        files::list_mode_files(file_modes.user_folder, messages);
    std::vector<files::FileStamp> stamps = files::file_stamps(listed);
    if (stamps == file_modes.stamps) return;
    file_modes.stamps = std::move(stamps);
    std::vector<files::Mode> modes = files::read_mode_files(listed, messages);
    log_file_messages(messages);
    const files::ModeMatch match = files::match_modes(registered_modes(file_modes), modes);
    std::size_t updated = 0;
    for (std::size_t i = 0; i < file_modes.list.size(); ++i) {
        if (match.index[i] < 0) continue;
        FileMode& mode = *file_modes.list[i];
        files::Mode& now = modes[static_cast<std::size_t>(match.index[i])];
        mode.evaluator.reset();
        mode.mode.rules = std::move(now.rules);
        mode.mode.legend = now.legend;
        mode.mode.file = std::move(now.file);
        mode.mode.line = now.line;
        mode.warned = false;
        mode.update_legend();
        ++updated;
    }
    const trevn::Host host;
    host.log(TREVN_LOG_INFO, "map mode files changed: the rules of {} mode(s) read again", updated);
    for (const std::string& name : match.changed)
        host.log(TREVN_LOG_WARNING,
                 "map mode files: {}'s label, description, tab or sprite changed; the game shows "
                 "the new ones after a restart",
                 name);
    for (const std::string& name : match.added)
        host.log(TREVN_LOG_WARNING, "map mode files: {} is new; it shows after a restart", name);
    for (const std::string& name : match.gone)
        host.log(TREVN_LOG_WARNING,
                 "map mode files: {} is no longer read (gone, or a fault above); it keeps its "
                 "rules until a restart",
                 name);
}

size_t file_mode_tooltip(void* user, TrevnMapMode*, int32_t province, char* buffer, size_t size) {
    auto* mode = static_cast<FileMode*>(user);
    if (mode == nullptr || !mode->evaluator || buffer == nullptr || size == 0) return 0;
    int64_t value = 0;
    const files::Rule* rule = mode->evaluator->matching_rule(province, value);
    if (rule == nullptr) return 0;
    const std::string text = files::rule_tooltip_text(*rule, value);
    const size_t copied = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), copied);
    return copied;
}

void refresh_shown_file_mode() {
    MapState& state = map_state();
    if (!state.in_session.load(std::memory_order_acquire)) return;
    FileMode* mode = file_mode_of(state.shown.load());
    if (mode == nullptr) return;
    reread_changed_files();
    colour_file_mode(*mode);
}

}  // namespace trevn_map
