/*
 * Turns modes read from mods' files into registered map modes and colours the one on show.
 * register_file_modes posts the first reading, which reaches register_read_modes at once if the
 * wait suffices, otherwise through take_file_reading in a later frame. At the month
 * refresh_shown_file_mode colours with the rules at hand and asks for a check, whose answer
 * take_file_reading hands to take_new_rules. These steps share map_state().file_modes. The order
 * of its list must stay as register_read_modes gave it to the reader, because Reading::index
 * refers to it by position.
 */
#include "file_modes.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "game_world.h"
#include "map_state.h"
#include "modes_service.h"
#include "plugins/common/user_folder.h"
#include "trevn/trevn.hpp"

namespace trevn_map {
namespace {

constexpr const char* kPluginId = "trevn-map";

// The part of a mode a later reading is matched on: all but its rules.
files::Mode identity_of(const files::Mode& mode) {
    files::Mode identity;
    identity.name = mode.name;
    identity.label = mode.label;
    identity.description = mode.description;
    identity.sprite = mode.sprite;
    identity.tab = mode.tab;
    return identity;
}

void warn_registration_stopped(const char* what) {
    trevn::Host{}.log(TREVN_LOG_WARNING, "map modes from files: {} while reading them", what);
}

// One mode of the first reading registered, or its refusal logged. The file mode is in the
// list and its legend made before the registry holds its pointer: nothing that can throw comes
// after the registration.
void register_one(FileModes& file_modes, files::Mode& mode) {
    MapState& state = map_state();
    const trevn::Host host;
    auto owned = std::make_unique<FileMode>();
    FileMode& file_mode = *owned;
    const std::string id = std::string(kPluginId) + "." + mode.name;
    // Made while mode still has its rules: they are moved away on the next line.
    std::vector<LegendEntry> legend = legend_of(mode);
    file_mode.mode = std::move(mode);
    const files::Mode& kept = file_mode.mode;
    TrevnMapModeInfo info{};
    info.size = sizeof(TrevnMapModeInfo);
    info.tab = static_cast<uint32_t>(kept.tab);
    info.id = id.c_str();
    info.label = kept.label.c_str();
    info.description = kept.description.empty() ? nullptr : kept.description.c_str();
    info.sprite = kept.sprite.empty() ? nullptr : kept.sprite.c_str();
    info.tooltip = &file_mode_tooltip;
    // The callback gets this address back as its user. It stays valid while the list grows, as the
    // list holds pointers and the FileMode itself does not move.
    info.user = &file_mode;
    file_modes.list.push_back(std::move(owned));
    Registration made;
    try {
        made = state.registry.register_mode(info, state.utf8);
    } catch (...) {
        // Nothing was registered: the mode leaves the list, which holds registered modes only.
        file_modes.list.pop_back();
        throw;
    }
    if (made.result != TREVN_OK) {
        host.log(TREVN_LOG_WARNING, "{}:{}: {} is not registered: {}", kept.file, kept.line, id,
                 made.reason);
        // Destroys the FileMode that kept refers to, so the log line above has to come first.
        file_modes.list.pop_back();
        return;
    }
    file_mode.record = made.record;
    made.record->set_legend_entries(std::move(legend));
    host.log(TREVN_LOG_INFO, "mode {} from {} borrows map mode {} (tab {}, {} rules)", id,
             kept.file, made.record->number, made.record->tab, kept.rules.size());
}

// A later reading's rules taken by the registered modes it matched; answers whether the shown
// mode's rules changed.
bool take_new_rules(FileModes& file_modes, Reading& reading) {
    const FileMode* shown = file_mode_of(map_state().shown.load());
    bool shown_changed = false;
    const std::size_t count = std::min(file_modes.list.size(), reading.index.size());
    for (std::size_t i = 0; i < count; ++i) {
        // An index of 1, -1, 0 gives the first registered mode the rules of modes[1], leaves the
        // second as it is and gives the third those of modes[0].
        const int32_t at = reading.index[i];
        if (at < 0 || static_cast<std::size_t>(at) >= reading.modes.size()) continue;
        FileMode& mode = *file_modes.list[i];
        files::Mode& now = reading.modes[static_cast<std::size_t>(at)];
        std::vector<LegendEntry> legend = legend_of(now);
        // The evaluator was built from the rules replaced below, so it goes first. Until
        // colour_file_mode makes another, file_mode_tooltip answers 0 for this mode.
        mode.evaluator.reset();
        mode.mode.rules = std::move(now.rules);
        mode.mode.legend = now.legend;
        mode.mode.file = std::move(now.file);
        mode.mode.line = now.line;
        mode.warned = false;
        mode.record->set_legend_entries(std::move(legend));
        if (&mode == shown) shown_changed = true;
    }
    return shown_changed;
}

}  // namespace

std::vector<LegendEntry> legend_of(const files::Mode& mode) {
    std::vector<LegendEntry> entries;
    if (mode.legend) {
        for (files::LegendRow& row : files::legend_rows(mode))
            entries.push_back({row.colour, std::move(row.text)});
    }
    return entries;
}

void FileMode::update_legend() {
    record->set_legend_entries(legend_of(mode));
}

FileMode* file_mode_of(const ModeRecord* record) {
    // The callback's address tells file modes from plugins' modes: register_one sets
    // file_mode_tooltip together with a FileMode as user, so the cast below relies on this test.
    if (record == nullptr || record->tooltip != &file_mode_tooltip) return nullptr;
    return static_cast<FileMode*>(record->user);
}

void register_file_modes(const TrevnGameApi* game) {
    const wchar_t* line = GetCommandLineW();
    register_file_modes(game, line != nullptr ? std::wstring_view(line) : std::wstring_view());
}

void register_file_modes(const TrevnGameApi* game, std::wstring_view command_line) {
    MapState& state = map_state();
    if (state.file_modes.asked) return;
    // Set before the folder is looked up: a second call does nothing, even if the first found no
    // folder.
    state.file_modes.asked = true;
    const trevn::Host host;
    // Found as every plugin finds it, so that the map reads the playset the others read.
    std::wstring folder = trevn::plugin_kit::user_folder(game, command_line);
    if (folder.empty()) {
        host.log(TREVN_LOG_INFO,
                 "map modes from files: the game's user folder is not known: none read");
        return;
    }
    FileModes& file_modes = state.file_modes;
    file_modes.user_folder = std::move(folder);
    file_modes.reader.read_first(file_modes.user_folder);
    // A wait that times out leaves the request outstanding; take_file_reading then registers the
    // modes in the frame that finds it finished.
    if (std::optional<Reading> reading = file_modes.reader.wait(file_modes.ready_wait)) {
        register_read_modes(std::move(reading->modes));
        return;
    }
    host.log(TREVN_LOG_INFO,
             "map mode files: still being read after {} ms; their modes are registered when the "
             "reading ends",
             file_modes.ready_wait.count());
}

void register_read_modes(std::vector<files::Mode> modes) {
    FileModes& file_modes = map_state().file_modes;
    if (file_modes.registered) return;
    // Set before the work, so modes registered before an exception are not offered a second time.
    file_modes.registered = true;
    try {
        file_modes.list.reserve(modes.size());
        for (files::Mode& mode : modes) register_one(file_modes, mode);
        std::vector<files::Mode> identities;
        identities.reserve(file_modes.list.size());
        // Taken from the list, not from modes: refused ones are missing there, and position i here
        // must mean list[i] when a later reading's index is applied.
        for (const auto& mode : file_modes.list) identities.push_back(identity_of(mode->mode));
        file_modes.reader.set_registered(std::move(identities));
    } catch (const std::bad_alloc&) {
        warn_registration_stopped("out of memory");
    } catch (const std::exception& error) {
        warn_registration_stopped(error.what());
    }
}

void colour_file_mode(FileMode& mode) {
    MapState& state = map_state();
    if (state.world == nullptr) return;
    // Read before the colours are worked out, so the number stored with them belongs to the state
    // they started from, not to a later one.
    const uint64_t generation = state.registry.generation();
    mode.evaluator.reset();
    FileModes& file_modes = state.file_modes;
    if (!file_modes.world) file_modes.world = std::make_unique<files::GameWorld>(state.world);
    mode.evaluator = std::make_unique<files::Evaluator>(mode.mode, *file_modes.world);
    // A shown mode is coloured again at the month; the flag keeps an unknown modifier to one
    // warning until take_new_rules clears it.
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
    file_modes.reader.check();
}

void take_file_reading() {
    MapState& state = map_state();
    FileModes& file_modes = state.file_modes;
    std::optional<Reading> reading = file_modes.reader.take();
    if (!reading) return;
    if (reading->first) {
        register_read_modes(std::move(reading->modes));
        return;
    }
    // take_new_rules runs outside a session too, so a mode shown later has the new rules. The
    // colouring below needs both a session and a change to the shown mode.
    if (!reading->changed || !take_new_rules(file_modes, *reading)) return;
    if (!state.in_session.load(std::memory_order_acquire)) return;
    if (FileMode* shown = file_mode_of(state.shown.load())) colour_file_mode(*shown);
}

size_t file_mode_tooltip(void* user, TrevnMapMode*, int32_t province, char* buffer, size_t size) {
    auto* mode = static_cast<FileMode*>(user);
    // The evaluator is missing before the first colouring and after new rules were taken. Refusing
    // a size of 0 also keeps size - 1 below from wrapping.
    if (mode == nullptr || !mode->evaluator || buffer == nullptr || size == 0) return 0;
    int64_t value = 0;
    const files::Rule* rule = mode->evaluator->matching_rule(province, value);
    if (rule == nullptr) return 0;
    const std::string text = files::rule_tooltip_text(*rule, value);
    // Leaves at least one byte of the buffer unused and writes no terminator; the length is the
    // return value. With size 8, a text of 10 bytes gives 7 and one of 5 gives 5.
    const size_t copied = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), copied);
    return copied;
}

void refresh_shown_file_mode() {
    MapState& state = map_state();
    if (!state.in_session.load(std::memory_order_acquire)) return;
    FileMode* mode = file_mode_of(state.shown.load());
    if (mode == nullptr) return;
    // Coloured now with the rules it has; edited files bring new rules a few frames later.
    colour_file_mode(*mode);
    reread_changed_files();
}

}  // namespace trevn_map
