/*
 * Keeps the English wording for start-up results, such as why a plugin was left out, which mod it
 * came from or where a crash happened, in one constant table of id and template pairs. One
 * function hands out the whole table and the other looks up a single id in the same rows, so the
 * two cannot disagree. Placeholders such as {0} come back as they stand; putting in the arguments
 * is left to the caller. Nothing here changes at run time, so calls need no order and no locking.
 */
#include "core/formats/start_reasons.h"

#include <array>

namespace trevn {
namespace {

// Plain string views over literals: constant-initialised, so the table is there before
// any static constructor or start-up code asks for it.
constexpr std::array<StartReason, 55> kStartReasons{{
    {"disabled", "disabled in trevn.toml"},
    {"all_disabled", "trevn.toml has enabled = false: no plugins load"},
    {"trevn_toml_broken",
     "trevn.toml cannot be read (line {0}): no plugins load until it is fixed"},
    {"benchmark_without", "left out by the start-up benchmark (TREVN_BENCHMARK=without:{0})"},
    {"duplicate_id", "duplicate id; already provided by {0}"},
    {"api_mismatch", "built for plugin API {0}, Trevn provides API {1}"},
    {"trevn_version", "requires Trevn {0}, this is Trevn {1}"},
    {"conflicts", "conflicts with {0} {1}; disable one of them"},
    {"needs_trevn_game",
     "affects gameplay, so it needs plugin '{0}', which is not loaded (Trevn suspends gameplay "
     "plugins in ironman and multiplayer through it)"},
    {"requires_missing", "requires plugin '{0}' ({1}), which is not loaded"},
    {"requires_version", "requires '{0}' {1}, found {2}"},
    {"early_needs_main", "early plugin cannot depend on main-phase plugin '{0}'"},
    {"cycle_early", "dependency/load_after cycle in early phase"},
    {"cycle_main", "dependency/load_after cycle in main phase"},
    {"entry_missing", "entry {0} not found"},
    {"plugin_toml_missing", "plugin.toml not found"},
    {"cannot_read", "cannot read {0}"},
    {"build_unknown", "game build unknown (EU4 updated?)"},
    {"build_unknown_gog",
     "GOG build unknown: Trevn runs on {0}. If yours is older, update it in GOG Galaxy; if it is "
     "newer, wait for a Trevn update."},
    {"symbols_build", "symbols.toml is for build {0}, the game is {1}"},
    {"symbols_builds", "symbols.toml is for builds {0}, the game is {1}"},
    {"image_unreadable", "cannot read the game image: {0}"},
    {"symbol_mismatch", "{0} (EU4 updated or eu4.exe modified?)"},
    {"symbol_mismatch_more", "{0} (EU4 updated or eu4.exe modified?) and {1} more"},
    {"safe_mode", "safe mode"},
    {"safe_mode_crash", "safe mode; the crash before it was {0} (report {1})"},
    {"crash_none", "no plugin involved"},
    {"crash_in_code", "in plugin {0}'s code"},
    {"crash_in_change", "in plugin {0}'s change"},
    {"crash_on_stack", "plugin {0} on the stack"},
    {"crash_also", "{0} (also {1})"},
    {"dependency_failed", "requires plugin '{0}', which failed to load"},
    {"load_error", "cannot load {0} (error {1})"},
    {"no_load_export", "the entry DLL does not export trevn_plugin_load"},
    {"load_exception", "trevn_plugin_load crashed with exception {0}"},
    {"load_returned", "trevn_plugin_load returned {0}"},
    {"copy_changed", "its approved copy changed ({0}, approved {1}); approve it again"},
    {"hash", "hash {0}"},
    {"from_mod", "from mod '{0}' ({1}): {2}"},
    {"local_mod", "local mod"},
    {"workshop_item", "Workshop {0}"},
    {"copy_failed", "cannot make its approved copy: {0}"},
    {"copy_broken", "its approved copy: {0}"},
    {"bad_folder_id", "the folder name is not a plugin id ([a-z0-9-]+, at most 64 characters)"},
    {"id_mismatch", "plugin.toml has id '{0}', but its folder is trevn/{1}"},
    {"approved_other_mod", "approved for another mod ('{0}'); approve it for this mod to use it"},
    {"waiting_approval", "waiting for approval (hash {0})"},
    {"approved_on", "approved on {0} (hash {1})"},
    {"update_waits",
     "the mod has version {0} (hash {1}), which is not approved; the approved {2} loads until "
     "then"},
    {"update_invalid",
     "the mod has a version that cannot be approved ({0}), which is not approved; the approved {1} "
     "loads until then"},
    {"approved_gone", "{0}; the approved {1} is gone (no approved copy)"},
    {"changed_copy_missing",
     "changed since {0} was approved and the approved copy is missing; waiting for approval (hash "
     "{1})"},
    {"shadowed", "the local plugin in trevn/plugins has this id and wins"},
    {"conflict_bound",
     "mod '{0}' has this plugin too and is approved for it; approve this one instead to use it"},
    {"conflict_none",
     "{0} enabled mods have a plugin '{1}' ({2}) and none is approved for it, so none loads; "
     "approve the one to use"},
}};

}  // namespace

namespace i18n {

// The span points at the table itself, which lives as long as the program, so a caller may keep
// it.
std::span<const StartReason> message_catalog() {
    // The length comes from the array's type, not from the rows, so the 55 must change when a row
    // is added or removed: too many rows do not compile, but too few leave entries with an empty
    // id and template at the end.
    return kStartReasons;
}

// Searches the rows from the top. The returned view points at a string literal, so it stays valid
// after the call.
std::optional<std::string_view> reason_template(std::string_view id) {
    for (const StartReason& reason : kStartReasons) {
        // Comparing the whole id keeps ids with the same beginning apart: "safe_mode_crash" passes
        // over the "safe_mode" row and stops at the next. The first match wins, so a second row
        // with the same id would never be found here.
        if (reason.id == id) return reason.english;
    }
    // Reached for an unknown id, also one that differs only in case, such as "Hash".
    return std::nullopt;
}

}  // namespace i18n
}  // namespace trevn
