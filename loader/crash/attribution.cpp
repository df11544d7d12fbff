/*
 * Turns the stack frames of a crashed thread, nearest the crash first, into a verdict and a line
 * of report text. attribute_crash looks at frame 0 alone first, and walks the callers only when
 * that frame names no plugin. During the walk, a plugin frame is either counted as involved or set
 * aside as having only passed a call on. crash_summary then words the finished result, and the
 * order in which plugins were added decides which one it names first.
 */
#include "loader/crash/attribution.h"

#include "loader/changes/change_registry.h"
#include "loader/plugin_manager.h"

namespace trevn {
namespace {

void add_involved(CrashAttribution& attribution, const TrevnPlugin* handle) {
    // Null handles are dropped here, so callers can hand over lookup results unchecked. Once the
    // list is full, later handles are ignored, which keeps those nearest the crash.
    if (handle == nullptr || attribution.involved_count >= kMaxInvolved) return;
    for (size_t i = 0; i < attribution.involved_count; ++i) {
        if (attribution.involved[i] == handle) return;
    }
    attribution.involved[attribution.involved_count++] = handle;
}

void add_region_owners(CrashAttribution& attribution, const RegionInfo& region,
                       const PluginManager& plugins) {
    // Reads at most eight entries, even if listed is larger.
    for (uint64_t i = 0; i < region.listed && i < 8; ++i)
        add_involved(attribution, plugins.handle_of_owner(region.changes[i].owner));
}

bool in_game(uint64_t address, const CrashResolver& resolver) {
    // Subtracting after the lower-bound check cannot wrap, while adding base and size could. With
    // base 0x1000 and size 0x200, 0x11FF is inside and 0x1200 is not.
    return resolver.game_size != 0 && address >= resolver.game_base &&
           address - resolver.game_base < resolver.game_size;
}

// Whether the plugin owns one of the function hooks listed at the site.
bool hooks_site(const LoadedPlugin* plugin, const RegionInfo& site, const PluginManager& plugins) {
    for (uint64_t i = 0; i < site.listed && i < 8; ++i) {
        if (site.changes[i].kind != ChangeKind::function_hook) continue;
        const TrevnPlugin* owner = plugins.handle_of_owner(site.changes[i].owner);
        // Compares records, not handles, because a hook may belong to a handle of one of the
        // plugin's modules.
        if (owner != nullptr && owner->record == plugin) return true;
    }
    return false;
}

// The plugin of frame `index` (and the plugin frames between) only passed a call on: the
// nearest frame below that lies in no plugin is a game function hooked at its start (or its
// trampoline), and every plugin frame above it hooks that very function. Answers the hooked
// function, or 0.
uint64_t passed_on_function(const CrashFrame* frames, size_t index, const CrashResolver& resolver) {
    // Without both lookups nothing can be shown to be passed on, so each plugin frame counts as
    // involved.
    if (resolver.registry == nullptr || resolver.plugins == nullptr) return 0;
    // For frames [game F, plugin A, plugin B] and index 2, k stops at 1, F becomes the frame
    // below, and both A and B are checked against F's hooks.
    size_t k = index;
    while (k > 0 && frames[k - 1].plugin != nullptr) --k;
    if (k == 0) return 0;
    const CrashFrame& below = frames[--k];
    if (!in_game(below.address, resolver) && below.region.kind != RegionKind::trampoline) return 0;
    if (below.function == 0) return 0;
    RegionInfo site;
    if (!resolver.registry->find_region(below.function, site)) return 0;
    // A change that merely covers the function's start but begins elsewhere does not count.
    if (site.kind != RegionKind::changed_bytes || site.site_address != below.function) return 0;
    for (size_t j = k + 1; j <= index; ++j) {
        // If A hooks F and B does not, index 1 answers F but index 2 answers 0, so B stays
        // involved.
        if (!hooks_site(frames[j].plugin, site, *resolver.plugins)) return 0;
    }
    return below.function;
}

const LoadedPlugin* plugin_of(const TrevnPlugin* handle) {
    return handle == nullptr ? nullptr : handle->record;
}

}  // namespace

CrashAttribution attribute_crash(const CrashFrame* frames, size_t count,
                                 const CrashResolver& resolver) {
    CrashAttribution attribution;
    if (count == 0) return attribution;
    const PluginManager* plugins = resolver.plugins;

    if (frames[0].plugin != nullptr) {
        attribution.level = CrashLevel::in_plugin_code;
        add_involved(attribution, frames[0].plugin->handle.get());
        return attribution;
    }
    if (plugins != nullptr) add_region_owners(attribution, frames[0].region, *plugins);
    // Tests the count, not the region, so owners that resolve to no handle let the stack walk go
    // on.
    if (attribution.involved_count > 0) {
        attribution.level = CrashLevel::in_plugin_change;
        return attribution;
    }

    // Held back until the walk ends, because a frame further out may still involve the same
    // plugin.
    PassedOn passed[kMaxInvolved];
    size_t passed_count = 0;
    for (size_t i = 1; i < count; ++i) {
        const CrashFrame& frame = frames[i];
        if (frame.plugin != nullptr) {
            if (const uint64_t function = passed_on_function(frames, i, resolver)) {
                bool listed = false;
                for (size_t j = 0; j < passed_count; ++j)
                    listed |= passed[j].plugin == frame.plugin;
                // Only the first function found for a plugin is kept, the one nearest the crash.
                if (!listed && passed_count < kMaxInvolved)
                    passed[passed_count++] = PassedOn{frame.plugin, function};
                // Skips the region owners of this frame too.
                continue;
            }
            add_involved(attribution, frame.plugin->handle.get());
        }
        if (plugins != nullptr) add_region_owners(attribution, frame.region, *plugins);
    }
    if (attribution.involved_count > 0) attribution.level = CrashLevel::plugin_on_stack;

    for (size_t j = 0; j < passed_count; ++j) {
        bool involved = false;
        for (size_t i = 0; i < attribution.involved_count; ++i)
            involved |= plugin_of(attribution.involved[i]) == passed[j].plugin;
        // Needs no bound check, since passed_count never exceeds kMaxInvolved, the size of both
        // arrays.
        if (!involved) attribution.passed_on[attribution.passed_on_count++] = passed[j];
    }
    return attribution;
}

void crash_summary(const CrashAttribution& attribution, const CrashResolver&,
                   ReportBuffer& buffer) {
    // Plugins that only passed a call on are not mentioned in the summary.
    if (attribution.involved_count == 0) {
        append(buffer, "no plugin involved");
        return;
    }
    const LoadedPlugin* first = plugin_of(attribution.involved[0]);
    const char* id = first == nullptr ? "?" : first->manifest.id.c_str();
    switch (attribution.level) {
        case CrashLevel::plugin_on_stack:
            append_format(buffer, "plugin %s on the stack", id);
            break;
        case CrashLevel::in_plugin_change:
            append_format(buffer, "in plugin %s's change", id);
            break;
        case CrashLevel::in_plugin_code:
            append_format(buffer, "in plugin %s's code", id);
            break;
        default:
            append(buffer, "no plugin involved");
            return;
    }
    bool any = false;
    for (size_t i = 1; i < attribution.involved_count; ++i) {
        const LoadedPlugin* plugin = plugin_of(attribution.involved[i]);
        bool named = false;
        // Two handles can share one plugin, so names are deduplicated by record. Handles of a, a
        // module of a, and b give "plugin a on the stack (also b)".
        for (size_t j = 0; j < i; ++j) named |= plugin_of(attribution.involved[j]) == plugin;
        if (named || plugin == nullptr) continue;
        append(buffer, any ? ", " : " (also ");
        append(buffer, plugin->manifest.id.c_str(), plugin->manifest.id.size());
        any = true;
    }
    if (any) append(buffer, ")");
}

}  // namespace trevn
