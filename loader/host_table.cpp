/*
 * Implements the operations a plugin calls through the loader's function table, and fills that
 * table with them. An operation gets a handle and arguments of the plugin's choosing, checks them,
 * looks up the declared symbol where one is named, and hands the work to the change registry, the
 * services or the settings. The outcome of a code change travels as a ChangeStatus until
 * report_change_result turns it into a TrevnResult, fills the plugin's id cell and logs a refusal.
 * The operations run inside api_guarded, so a failure becomes an answer and no exception crosses
 * into the plugin. The state kept here is small: the flag that limits failure logging, and a
 * cached system function.
 */
#include "loader/host_table.h"

#include <winternl.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "core/base/text.h"
#include "core/plan/start_plan.h"
#include "loader/changes/argument_probes.h"
#include "loader/log.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"

namespace trevn {
namespace {

// Written into the table's size field by init_host_table. The 28 operation pointers filled there
// take 224 bytes at 8 bytes apiece and the version and game pointers 16, which leaves 8 for size
// and api_version. The figure is a literal, so adding a slot means changing it here as well.
constexpr uint32_t kHostTableSize = 248;

// Set by the first failure that gets its line into the log, and cleared again when the line could
// not be written. The two-argument log_api_failure_once uses it for the whole process.
std::atomic<bool> g_api_failure_logged{false};

// The two constants are the answers for a call that runs out of memory and for one that fails
// otherwise. The body's own return value passes through unchanged. With noexcept, an exception
// that still got out would end the process rather than unwind into the plugin's code.
template <class Body>
TrevnResult guarded_result(Body body) noexcept {
    return api_guarded<TrevnResult>(TREVN_ERROR_OUT_OF_MEMORY, TREVN_ERROR_INTERNAL, body);
}

// For operations that return nothing: api_guarded needs a value to give back, so a dummy 0 stands
// for success and for both kinds of failure, and is dropped.
template <class Body>
void guarded_void(Body body) noexcept {
    api_guarded<int>(0, 0, [&] {
        body();
        return 0;
    });
}

// Null for anything that is not a handle of a live plugin manager.
TrevnPlugin* valid(TrevnPlugin* handle) {
    // The pointer is tested before any field of it is read. The operations keep to that order:
    // they work with the pointer returned here and never read through `self`.
    return is_live_handle(handle) ? handle : nullptr;
}

// A module's handle leads through the shared record to the handle of its plugin; the plugin's own
// handle leads back to itself. op_remove compares addresses to tell the two cases apart.
TrevnPlugin& own_handle(TrevnPlugin& handle) {
    return *handle.record->handle;
}

// Reads through the handle without a test, so it may only be given one that came back from
// valid().
ChangeRegistry& registry_of(const TrevnPlugin& handle) {
    return *handle.context->registry;
}

void warn(const TrevnPlugin& handle, const std::string& text) {
    plugin_log(&handle, TREVN_LOG_WARNING, text);
}

// The plugin's declaration of a symbol, or null for an id out of range.
const ResolvedSymbol* declared_symbol(const TrevnPlugin& handle, TrevnSymbol symbol) {
    // A symbol id is simply an index into the plugin's declarations: with three symbols, 0 to 2
    // are found and 3 gives null. The result points into the record's vector and is not a copy.
    const std::vector<ResolvedSymbol>& symbols = handle.record->symbols;
    return symbol < symbols.size() ? &symbols[symbol] : nullptr;
}

// Two sources can speak against code: the declaration and the section the symbol was found in. A
// source that says nothing counts as agreeing, so a symbol with neither passes, while one declared
// as code in a section known to be something else does not.
bool is_code(const ResolvedSymbol& symbol) {
    const bool declared_code = !symbol.decl.memory || *symbol.decl.memory == MemoryKind::code;
    const bool section_code = !symbol.section_kind || *symbol.section_kind == MemoryKind::code;
    return declared_code && section_code;
}

// Present on this build: else "not declared".
ChangeStatus check_present(const ResolvedSymbol* symbol) {
    // A null symbol is accepted here on purpose, so callers can pass the result of declared_symbol
    // straight in and dereference it only after the answer is done.
    return symbol == nullptr || symbol->absent ? change_status::not_declared : change_status::done;
}

// What an inline change (function hook, mid hook, block replacement) needs of a symbol:
// present, a function (or, where a site will do, a site too) in code, and at least the 5
// bytes a jump overwrites.
ChangeStatus check_inline_symbol(const ResolvedSymbol* symbol, bool site_allowed) {
    // Relies on done being zero: a present symbol falls through, and any other status is returned
    // at once. The lines below may then read the symbol without a null test.
    if (const ChangeStatus status = check_present(symbol)) return status;
    const bool kind_ok = symbol->decl.kind == SymbolKind::function ||
                         (site_allowed && symbol->decl.kind == SymbolKind::site);
    // The kind is judged before the length, so a symbol that fails on both counts is reported as
    // the wrong kind: a 3-byte slot answers wrong_kind, not unsafe_site.
    if (!kind_ok || !is_code(*symbol)) return change_status::wrong_kind;
    if (symbol->decl.bytes.size() < 5) return change_status::unsafe_site;
    return change_status::done;
}

// The target borrows its bytes, mask and name from the symbol and owns none of them, so it must
// not outlive the plugin's record. A declaration without a mask gives a null mask pointer rather
// than a pointer into an empty vector.
ChangeTarget declared_target(const ResolvedSymbol& symbol) {
    ChangeTarget target;
    target.address = symbol.address;
    target.declared = true;
    target.expected = symbol.decl.bytes.data();
    target.mask = symbol.decl.mask.empty() ? nullptr : symbol.decl.mask.data();
    target.length = symbol.decl.bytes.size();
    target.symbol = symbol.decl.name.c_str();
    return target;
}

// For an address the plugin found itself. Nothing is set for `declared`, the mask or the symbol
// name, which keep the defaults of ChangeTarget.
ChangeTarget raw_target(void* address, const void* expected, size_t expected_size) {
    ChangeTarget target;
    target.address = reinterpret_cast<uint64_t>(address);
    target.expected = static_cast<const uint8_t*>(expected);
    // The size counts only together with the bytes. A null `expected` with a size of 16 gives
    // length 0, so nobody is told to compare 16 bytes at a null pointer.
    target.length = expected != nullptr ? expected_size : 0;
    return target;
}

// The change-id cell a plugin passes: 1 when it cannot be written, so that no change is made
// that the plugin would have no id to remove. Null is allowed (no id wanted).
ChangeStatus check_change_cell(uint64_t* cell) {
    // Tested before the registry is called, because report_change_result writes the id only
    // afterwards, when the change is already in place.
    return probe_writable(cell) ? change_status::done : change_status::invalid_argument;
}

// A plugin whose load fails has its handles die before what it registered is dropped; an
// operation of its own threads that was past the handle check by then takes back what it
// added, so that nothing of a failed plugin stays behind.
bool died_meanwhile(const TrevnPlugin* handle) {
    return !is_live_handle(handle);
}

// While the process shuts down a plugin's clean-up must not touch the game or the registry.
bool shutting_down() {
    using ShutdownFn = BOOLEAN(NTAPI*)();
    // Looked up on the first call and kept. If ntdll does not export the function the pointer
    // stays null, and the answer below is that no shutdown is under way.
    static const ShutdownFn in_progress = reinterpret_cast<ShutdownFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return in_progress != nullptr && in_progress() != 0;
}

// A plugin's log line; one longer than kMaxTextBytes is cut at a character boundary within
// them and marked, so that it shows instead of vanishing.
std::optional<std::string> plugin_log_text(const char* text) {
    // The scan's limit counts the NUL: a line of exactly kMaxTextBytes is whole.
    if (std::optional<std::string> line = plugin_text(text, kMaxTextBytes + 1)) return line;
    // One byte past the limit, so that the cut sees whether the limit falls inside a
    // character.
    std::string head(kMaxTextBytes + 2, '\0');
    // The first scan has refused the text already; this one needs only its beginning. When even
    // that cannot be copied there is nothing to show, and op_log drops the line.
    if (!copy_c_string_prefix(text, head.data(), head.size())) return std::nullopt;
    // Going through c_str() ends the view at the first NUL, which leaves out the unused zero bytes
    // the buffer was created with. If the limit falls on the second byte of a two-byte character,
    // the whole character goes and the text ends one byte short of the limit.
    head.resize(utf8_prefix(std::string_view(head.c_str()), kMaxTextBytes).size());
    // Added after the cut, so the finished line can be longer than kMaxTextBytes by the length of
    // this mark. The size in the mark is plain text and must be changed by hand together with the
    // constant.
    head += " [cut: the line was longer than 1 MiB]";
    return head;
}

// --- The operations, in slot order. ---

void op_log(TrevnPlugin* self, TrevnLogLevel level, const char* text) {
    // The text is copied first and the handle looked at second, so a line sent with a dead handle
    // is still written. It goes under "?", since no id may be read from such a handle.
    guarded_void([&] {
        const std::optional<std::string> line = plugin_log_text(text);
        if (!line) return;
        if (TrevnPlugin* handle = valid(self)) {
            plugin_log(handle, level, *line);
        } else {
            log_line(log_object(), level, "?", *line);
        }
    });
}

// The pointer leads into the record's own string and is good only as long as that record. An
// invalid handle answers null, whereas a call that fails inside the guard answers an empty string.
const wchar_t* op_plugin_dir(TrevnPlugin* self) {
    return api_guarded<const wchar_t*>(L"", L"", [&]() -> const wchar_t* {
        TrevnPlugin* handle = valid(self);
        return handle != nullptr ? handle->record->plugin_folder.c_str() : nullptr;
    });
}

const wchar_t* op_data_dir(TrevnPlugin* self) {
    return api_guarded<const wchar_t*>(L"", L"", [&]() -> const wchar_t* {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr) return nullptr;
        std::error_code ignored;
        // Runs on every call, so a folder deleted in the meantime is created again. An error is
        // dropped and the path returned all the same; the plugin notices when it tries to open a
        // file there.
        std::filesystem::create_directories(handle->record->data_folder, ignored);
        return handle->record->data_folder.c_str();
    });
}

TrevnResult op_hook_function(TrevnPlugin* self, TrevnSymbol function, void* detour, void** original,
                             uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        // A refusal at this point returns before report_change_result: it writes no log line and
        // leaves the change cell as it was. The later refusals do both, logging the reason and
        // setting the cell to 0.
        if (handle == nullptr || detour == nullptr || original == nullptr) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        const ResolvedSymbol* symbol = declared_symbol(*handle, function);
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) status = check_inline_symbol(symbol, false);
        uint64_t id = 0;
        // From here on `symbol` is known not to be null, because an id out of range was turned
        // into not_declared by the check above. On any refusal the registry is not called and `id`
        // stays 0.
        if (status == change_status::done) {
            status = registry_of(*handle).hook_function(handle->owner, declared_target(*symbol),
                                                        reinterpret_cast<uint64_t>(detour),
                                                        reinterpret_cast<uint64_t*>(original), &id);
        }
        return report_change_result(handle, "hook_function", symbol_label(handle, function), status,
                                    id, change);
    });
}

TrevnResult op_mid_hook(TrevnPlugin* self, TrevnSymbol site, TrevnMidHookFn callback, void* context,
                        uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr || callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        const ResolvedSymbol* symbol = declared_symbol(*handle, site);
        ChangeStatus status = check_change_cell(change);
        // The `true` lets a site pass as well as a function, since a mid hook may sit inside a
        // function and not only at its entry.
        if (status == change_status::done) status = check_inline_symbol(symbol, true);
        uint64_t id = 0;
        if (status == change_status::done) {
            status = registry_of(*handle).mid_hook(handle->owner, declared_target(*symbol),
                                                   callback, context, &id);
        }
        return report_change_result(handle, "mid_hook", symbol_label(handle, site), status, id,
                                    change);
    });
}

TrevnResult op_replace_block(TrevnPlugin* self, TrevnSymbol site, TrevnMidHookFn callback,
                             void* context, uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr || callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        const ResolvedSymbol* symbol = declared_symbol(*handle, site);
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) status = check_inline_symbol(symbol, true);
        // Stays 0 when the declaration names no resume symbol, and the registry is then given that
        // 0.
        uint64_t resume = 0;
        if (status == change_status::done && !symbol->decl.resume.empty()) {
            // The game goes on at the plugin's symbol of exactly that name.
            const ResolvedSymbol* named = nullptr;
            // A plain search in declaration order; if two symbols carried the same name, the first
            // would be taken.
            for (const ResolvedSymbol& other : handle->record->symbols) {
                if (other.decl.name == symbol->decl.resume) {
                    named = &other;
                    break;
                }
            }
            // A name that matches nothing leaves `named` null, which answers not_declared just
            // like a symbol absent on this build. The log line then carries the label of the
            // block's symbol, not the name of the resume symbol that was missing.
            status = check_present(named);
            if (status == change_status::done) resume = named->address;
        }
        uint64_t id = 0;
        if (status == change_status::done) {
            // The block is exactly as long as the declared bytes: a declaration of 12 bytes
            // replaces 12, and the plugin cannot pass another length.
            status = registry_of(*handle).replace_block(handle->owner, declared_target(*symbol),
                                                        symbol->decl.bytes.size(), resume, callback,
                                                        context, &id);
        }
        return report_change_result(handle, "replace_block", symbol_label(handle, site), status, id,
                                    change);
    });
}

TrevnResult op_redirect_call(TrevnPlugin* self, TrevnSymbol call_site, void* target,
                             void** previous, uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr || target == nullptr || previous == nullptr) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        const ResolvedSymbol* symbol = declared_symbol(*handle, call_site);
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) status = check_present(symbol);
        // A function symbol is refused here, unlike in op_mid_hook: what gets redirected is one
        // call instruction, which a site describes, not the start of a function.
        if (status == change_status::done && symbol->decl.kind != SymbolKind::site) {
            status = change_status::wrong_kind;
        }
        uint64_t id = 0;
        if (status == change_status::done) {
            status = registry_of(*handle).redirect_call(handle->owner, declared_target(*symbol),
                                                        reinterpret_cast<uint64_t>(target),
                                                        reinterpret_cast<uint64_t*>(previous), &id);
        }
        return report_change_result(handle, "redirect_call", symbol_label(handle, call_site),
                                    status, id, change);
    });
}

TrevnResult op_patch_bytes(TrevnPlugin* self, TrevnSymbol site, const void* bytes, size_t size,
                           uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr || bytes == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        const ResolvedSymbol* symbol = declared_symbol(*handle, site);
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) status = check_present(symbol);
        // A slot holds a pointer and is changed through op_swap_pointer, which also checks where
        // it points.
        if (status == change_status::done && symbol->decl.kind == SymbolKind::slot) {
            status = change_status::wrong_kind;
        }
        // Only the declared bytes, which the game was checked to hold, may be patched.
        if (status == change_status::done && (size == 0 || size > symbol->decl.bytes.size())) {
            // With 6 declared bytes a patch of 1 to 6 bytes goes through, while 0 and 7 are
            // refused here.
            status = change_status::invalid_argument;
        }
        uint64_t id = 0;
        if (status == change_status::done) {
            // The target still carries the full declared length next to the patch's own size: a
            // 2-byte patch on a 6-byte declaration passes length 6 in the target and 2 as the
            // size.
            status = registry_of(*handle).patch_bytes(handle->owner, declared_target(*symbol),
                                                      bytes, size, &id);
        }
        return report_change_result(handle, "patch_bytes", symbol_label(handle, site), status, id,
                                    change);
    });
}

TrevnResult op_swap_pointer(TrevnPlugin* self, TrevnSymbol slot, void* value, void** previous,
                            uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        // Only the handle is tested. `value` and `previous` go to the registry as given, so a null
        // value is not refused here, in contrast to the target of op_redirect_call.
        if (handle == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        const ResolvedSymbol* symbol = declared_symbol(*handle, slot);
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) status = check_present(symbol);
        if (status == change_status::done &&
            (symbol->decl.kind != SymbolKind::slot || !symbol->decl.points_to)) {
            status = change_status::wrong_kind;
        }
        uint64_t id = 0;
        // The check above has made sure that points_to holds a value. Address minus rva is the
        // base at which the module was loaded, and points_to is an offset from it: address
        // 0x7FF612345000 with rva 0x2345000 gives base 0x7FF610000000, and points_to 0x1000 gives
        // the expected pointer 0x7FF610001000.
        if (status == change_status::done) {
            // The slot must still point where the declaration says, beneath any other swap.
            const uint64_t expected = symbol->address - symbol->rva + *symbol->decl.points_to;
            status = registry_of(*handle).swap_pointer(handle->owner, declared_target(*symbol),
                                                       expected, reinterpret_cast<uint64_t>(value),
                                                       reinterpret_cast<uint64_t*>(previous), &id);
        }
        return report_change_result(handle, "swap_pointer", symbol_label(handle, slot), status, id,
                                    change);
    });
}

TrevnResult op_replace_import(TrevnPlugin* self, const char* module, const char* function,
                              void* replacement, void** original, uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr || module == nullptr || function == nullptr ||
            replacement == nullptr || original == nullptr) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        uint64_t id = 0;
        ChangeStatus status = check_change_cell(change);
        // The registry gets the plugin's own name pointers. The copies made further down serve
        // only the label.
        if (status == change_status::done) {
            status = registry_of(*handle).replace_import(
                handle->owner, handle->context->game_module, module, function,
                reinterpret_cast<uint64_t>(replacement), reinterpret_cast<uint64_t*>(original),
                &id);
        }
        std::string label = "?";
        std::string module_name;
        std::string function_name;
        // The names are the plugin's memory: copied under the guard, or not shown.
        if (copy_c_string(module, module_name) && copy_c_string(function, function_name)) {
            // For example "user32.dll!GetCursorPos". If only one of the two names can be copied,
            // the label stays "?".
            label = module_name + "!" + function_name;
        }
        return report_change_result(handle, "replace_import", label, status, id, change);
    });
}

TrevnResult op_hook_function_at(TrevnPlugin* self, void* target, const void* expected,
                                size_t expected_size, void* detour, void** original,
                                uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        // `expected` is not among the arguments refused when null; raw_target then passes a length
        // of 0, whatever expected_size says. There is no declaration to look up, so the symbol
        // checks of op_hook_function have no counterpart here.
        if (handle == nullptr || target == nullptr || detour == nullptr || original == nullptr) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        uint64_t id = 0;
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) {
            status = registry_of(*handle).hook_function(
                handle->owner, raw_target(target, expected, expected_size),
                reinterpret_cast<uint64_t>(detour), reinterpret_cast<uint64_t*>(original), &id);
        }
        return report_change_result(handle, "hook_function_at", address_label(target), status, id,
                                    change);
    });
}

TrevnResult op_mid_hook_at(TrevnPlugin* self, void* target, const void* expected,
                           size_t expected_size, TrevnMidHookFn callback, void* context,
                           uint64_t* change) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        // There is no `original` to require, as in op_mid_hook: the callback is called from the
        // hook and is not handed a pointer to the old code.
        if (handle == nullptr || target == nullptr || callback == nullptr) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        uint64_t id = 0;
        ChangeStatus status = check_change_cell(change);
        if (status == change_status::done) {
            status = registry_of(*handle).mid_hook(
                handle->owner, raw_target(target, expected, expected_size), callback, context, &id);
        }
        return report_change_result(handle, "mid_hook_at", address_label(target), status, id,
                                    change);
    });
}

TrevnResult op_remove(TrevnPlugin* self, uint64_t change) {
    return guarded_result([&] {
        // Comes before the handle test, so clean-up code that runs at process exit gets OK even
        // with a handle that is no longer live.
        if (shutting_down()) return TREVN_OK;
        TrevnPlugin* handle = valid(self);
        // 0 is what a refused operation leaves in the change cell, so it can never name a change
        // to remove.
        if (handle == nullptr || change == 0) return TREVN_ERROR_INVALID_ARGUMENT;
        ChangeRegistry& registry = registry_of(*handle);
        // The registry is asked with one owner at a time, beginning with the handle used for the
        // call. Only not_found moves the search on; any other status, success or failure, is final
        // and is not covered up by a later not_found.
        ChangeStatus status = registry.remove_change(handle->owner, change);
        if (status != change_status::not_found) return result_from_change_status(status);
        // A change made through another handle of the same plugin is the plugin's too.
        TrevnPlugin& plugin = own_handle(*handle);
        if (&plugin != handle) {
            status = registry.remove_change(plugin.owner, change);
            if (status != change_status::not_found) return result_from_change_status(status);
        }
        for (const ModuleEntry& module : plugin.record->modules) {
            // A null handle means the module is turned off, so it has no owner to ask for. The
            // calling module was asked first and is skipped. If module A removes a change of
            // module B, the order is A, the plugin, then the other modules until B.
            if (module.handle == nullptr || module.handle == handle) continue;
            status = registry.remove_change(module.handle->owner, change);
            if (status != change_status::not_found) return result_from_change_status(status);
        }
        return TREVN_ERROR_NOT_FOUND;
    });
}

// The loader holds a group of every owner of the plugin open around its load and commits
// it itself; the plugin's own groups wait until then.
TrevnResult op_begin_group(TrevnPlugin* self) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        // The flag is read from the plugin's own handle, so a module's handle is refused during
        // the load too.
        if (own_handle(*handle).in_load.load()) return TREVN_ERROR_WRONG_PHASE;
        return result_from_change_status(registry_of(*handle).begin_group(handle->owner));
    });
}

TrevnResult op_commit_group(TrevnPlugin* self) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        // Without this test a plugin could commit the group that the loader opened for it before
        // the load has finished.
        if (own_handle(*handle).in_load.load()) return TREVN_ERROR_WRONG_PHASE;
        return result_from_change_status(registry_of(*handle).commit_group(handle->owner));
    });
}

void op_cancel_group(TrevnPlugin* self) {
    guarded_void([&] {
        TrevnPlugin* handle = valid(self);
        // Nothing can be returned, so a call during the load is ignored without a word; otherwise
        // it would cancel the group the loader is holding open.
        if (handle == nullptr || own_handle(*handle).in_load.load()) return;
        registry_of(*handle).cancel_group(handle->owner);
    });
}

// Null covers three cases alike: a dead handle, an id out of range and a symbol absent on this
// build. Nothing is logged, so a plugin can use it to ask whether an optional symbol is there.
void* op_address_of(TrevnPlugin* self, TrevnSymbol symbol) {
    return api_guarded<void*>(nullptr, nullptr, [&]() -> void* {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr) return nullptr;
        const ResolvedSymbol* declared = declared_symbol(*handle, symbol);
        if (declared == nullptr || declared->absent) return nullptr;
        return reinterpret_cast<void*>(declared->address);
    });
}

TrevnResult op_symbol_value(TrevnPlugin* self, TrevnSymbol symbol, const char* name,
                            uint64_t* value) {
    return guarded_result([&] {
        // A hot path of plugins: the name is read into the stack, nothing is allocated.
        TrevnPlugin* handle = valid(self);
        // One byte more than the longest name, for the NUL. A longer name fails the copy and is
        // answered as an invalid argument; it is not cut, because a cut name could match another
        // value.
        char name_copy[kMaxNameBytes + 1];
        size_t length = 0;
        if (handle == nullptr || value == nullptr ||
            !copy_c_string(name, name_copy, sizeof name_copy, length)) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        const std::string_view wanted(name_copy, length);
        const ResolvedSymbol* declared = declared_symbol(*handle, symbol);
        if (declared == nullptr || declared->absent) return TREVN_ERROR_NOT_DECLARED;
        for (const ResolvedValue& resolved : declared->values) {
            if (resolved.name == wanted) {
                // The cell is written only for a match, through a helper that reports a cell it
                // cannot write. On a not-declared answer the plugin's variable keeps its old
                // content.
                return exchange_plugin_cell(value, resolved.value) ? TREVN_OK
                                                                   : TREVN_ERROR_INVALID_ARGUMENT;
            }
        }
        return TREVN_ERROR_NOT_DECLARED;
    });
}

// The plugin's settings; a module's handle reaches its plugin's. The reads take no lock.
bool op_setting_bool(TrevnPlugin* self, TrevnSetting id) {
    // The getters have no way to report an error: an invalid handle reads as false, 0, 0.0 or an
    // empty string, which looks the same as a setting with that value.
    return api_guarded<bool>(false, false, [&] {
        TrevnPlugin* handle = valid(self);
        return handle != nullptr && handle->record->settings.slot_bool(id);
    });
}

int64_t op_setting_int(TrevnPlugin* self, TrevnSetting id) {
    return api_guarded<int64_t>(0, 0, [&]() -> int64_t {
        TrevnPlugin* handle = valid(self);
        return handle != nullptr ? handle->record->settings.slot_int(id) : 0;
    });
}

double op_setting_float(TrevnPlugin* self, TrevnSetting id) {
    return api_guarded<double>(0.0, 0.0, [&] {
        TrevnPlugin* handle = valid(self);
        return handle != nullptr ? handle->record->settings.slot_float(id) : 0.0;
    });
}

const char* op_setting_string(TrevnPlugin* self, TrevnSetting id) {
    // The fallback is an empty string and not null, so a plugin that passes a bad handle can still
    // use the result as text.
    return api_guarded<const char*>("", "", [&] {
        TrevnPlugin* handle = valid(self);
        return handle != nullptr ? handle->record->settings.slot_string(id) : "";
    });
}

TrevnResult op_subscribe_setting(TrevnPlugin* self, TrevnSetting setting, TrevnSettingFn callback,
                                 void* context) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        if (handle == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        PluginSettings& settings = handle->record->settings;
        const TrevnResult result = settings.subscribe(setting, callback, context);
        // Asked after the subscription and not before, since the handle may die between a check
        // and the subscribe. Dropping takes away the subscriptions of the whole plugin, which is
        // dead by now in any case.
        if (result == TREVN_OK && died_meanwhile(handle)) {
            settings.drop_subscriptions();
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        if (result != TREVN_OK) {
            // The id is compared with the number of settings before it is used as an index: with 4
            // settings, id 7 is shown as "setting 7 (not declared)".
            const std::string label =
                setting < settings.size()
                    ? settings.schema().settings[setting].name
                    : "setting " + std::to_string(setting) + " (not declared)";
            // WRONG_KIND gets its own wording, as the general name of that result would not tell
            // the plugin that the setting takes effect only after a restart.
            warn(*handle, "subscribe_setting " + label + " refused: " +
                              (result == TREVN_ERROR_WRONG_KIND
                                   ? std::string("it applies at the next start (restart = true)")
                                   : std::string(host_result_name(result))));
        }
        return result;
    });
}

TrevnResult op_register_service(TrevnPlugin* self, const char* name, uint32_t version,
                                const void* table) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        const std::optional<std::string> service = plugin_text(name);
        if (handle == nullptr || !service) return TREVN_ERROR_INVALID_ARGUMENT;
        // A module offers its services under its plugin's id.
        const std::string& plugin_id = handle->record->manifest.id;
        const TrevnResult result =
            handle->context->services->add(plugin_id, *service, version, table);
        // drop_owner goes by the plugin id, the same key used to add, so the services offered
        // through the plugin's other handles go with this one.
        if (result == TREVN_OK && died_meanwhile(handle)) {
            handle->context->services->drop_owner(plugin_id);
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        if (result != TREVN_OK) {
            warn(*handle, "register_service " + *service + " refused: " + host_result_name(result));
        }
        return result;
    });
}

// A bad argument and a service that is not found both answer null, and nothing is logged here. The
// asking plugin's identity plays no part in the search.
const void* op_get_service(TrevnPlugin* self, const char* name, uint32_t version) {
    return api_guarded<const void*>(nullptr, nullptr, [&]() -> const void* {
        TrevnPlugin* handle = valid(self);
        const std::optional<std::string> service = plugin_text(name);
        if (handle == nullptr || !service) return nullptr;
        return handle->context->services->find(*service, version);
    });
}

TrevnResult op_subscribe(TrevnPlugin* self, const char* event, TrevnEventFn callback,
                         void* context) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        const std::optional<std::string> name = plugin_text(event);
        if (handle == nullptr || !name || callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        // A module subscribes under its own key, so that it can be told apart.
        const TrevnResult result =
            handle->context->services->subscribe(handle->id, *name, callback, context);
        if (result == TREVN_OK && died_meanwhile(handle)) {
            // Uses the handle's own id, matching the key it subscribed with. Dropping by the
            // plugin's id, as op_register_service does, would miss what a module subscribed.
            handle->context->services->drop_owner(handle->id);
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        return result;
    });
}

TrevnResult op_publish(TrevnPlugin* self, const char* event, const void* payload) {
    return guarded_result([&] {
        TrevnPlugin* handle = valid(self);
        // Read to the stack: plugins publish every frame, and most events find no subscriber,
        // so nothing on this path allocates until a callback is to be called.
        char buffer[kMaxNameBytes + 1];
        size_t length = 0;
        if (handle == nullptr || !copy_c_string(event, buffer, sizeof buffer, length)) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        const std::string_view name(buffer, length);
        const std::string& plugin_id = handle->record->manifest.id;
        // The "trevn." prefix is refused first, whatever the plugin's id is. A plugin with the id
        // "fishing" may publish "fishing.caught" but neither "weather.rain" nor "trevn.ready". The
        // id comes from the manifest, so a module publishes under the name of its plugin.
        if (name.starts_with("trevn.") || !is_owned_name(plugin_id, name)) {
            warn(*handle, "publish " + std::string(name) +
                              " refused: plugins publish only events named " + plugin_id +
                              ".<name>");
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        // The answer is OK whether or not a subscriber exists.
        handle->context->services->publish(name, payload);
        return TREVN_OK;
    });
}

TrevnResult op_module(TrevnPlugin* self, const char* name, TrevnPlugin** cell) {
    return guarded_result([&] {
        // The cell is null on every answer but success, also for an invalid handle; one that
        // cannot be written is refused like a missing one.
        auto* out = reinterpret_cast<uint64_t*>(cell);
        if (cell == nullptr || !exchange_plugin_cell(out, 0)) return TREVN_ERROR_INVALID_ARGUMENT;
        TrevnPlugin* handle = valid(self);
        const std::optional<std::string> wanted = plugin_text(name);
        if (handle == nullptr || !wanted) return TREVN_ERROR_INVALID_ARGUMENT;
        // A set `module` marks the handle as a module's own; modules are reached from the plugin's
        // handle only.
        if (handle->module != nullptr) return TREVN_ERROR_NOT_DECLARED;
        for (const ModuleEntry& module : handle->record->modules) {
            if (module.decl.id != *wanted) continue;
            // The module is declared but has no handle, which is a different answer from a name
            // that plugin.toml does not list: the plugin can tell a player's choice from a
            // spelling mistake.
            if (module.handle == nullptr) return TREVN_ERROR_TURNED_OFF;
            return exchange_plugin_cell(out, reinterpret_cast<uint64_t>(module.handle))
                       ? TREVN_OK
                       : TREVN_ERROR_INVALID_ARGUMENT;
        }
        warn(*handle, "module " + *wanted + " refused: not declared in plugin.toml");
        return TREVN_ERROR_NOT_DECLARED;
    });
}

}  // namespace

// The table stores the `game` pointer itself, so the object behind it has to stay alive as long as
// plugins use the table. The assignments follow the order of the slots; a slot without one would
// stay null from the reset in the first line.
void init_host_table(TrevnHost& table, const TrevnGameInfo* game) {
    table = TrevnHost{};
    table.size = kHostTableSize;
    table.api_version = TREVN_HOST_API_VERSION;
    table.version = kTrevnVersionText;
    table.game = game;
    table.log = op_log;
    table.plugin_dir = op_plugin_dir;
    table.data_dir = op_data_dir;
    table.hook_function = op_hook_function;
    table.mid_hook = op_mid_hook;
    table.replace_block = op_replace_block;
    table.redirect_call = op_redirect_call;
    table.patch_bytes = op_patch_bytes;
    table.swap_pointer = op_swap_pointer;
    table.replace_import = op_replace_import;
    table.hook_function_at = op_hook_function_at;
    table.mid_hook_at = op_mid_hook_at;
    table.remove = op_remove;
    table.begin_group = op_begin_group;
    table.commit_group = op_commit_group;
    table.cancel_group = op_cancel_group;
    table.address_of = op_address_of;
    table.symbol_value = op_symbol_value;
    table.setting_bool = op_setting_bool;
    table.setting_int = op_setting_int;
    table.setting_float = op_setting_float;
    table.setting_string = op_setting_string;
    table.subscribe_setting = op_subscribe_setting;
    table.register_service = op_register_service;
    table.get_service = op_get_service;
    table.subscribe = op_subscribe;
    table.publish = op_publish;
    table.module = op_module;
}

// Gives the caller its own copy, so later steps no longer depend on the plugin's memory. The limit
// includes the NUL: a limit of 10 admits 9 bytes of text. Text that is too long or cannot be
// copied gives no value, and is not shortened.
std::optional<std::string> plugin_text(const char* text, size_t limit) {
    std::string copy;
    if (!copy_c_string(text, copy, limit)) return std::nullopt;
    return copy;
}

TrevnResult result_from_change_status(ChangeStatus status) {
    // Up to wrong_phase the two enumerations share their numbers, so the value is simply cast. A
    // status added in that range must get the same number in TrevnResult, or plugins would see the
    // wrong reason.
    if (status <= change_status::wrong_phase) return static_cast<TrevnResult>(status);
    // Lies outside the shared range and is translated by name. Any status not handled by these two
    // lines reaches the plugin as an internal error.
    if (status == change_status::not_found) return TREVN_ERROR_NOT_FOUND;
    return TREVN_ERROR_INTERNAL;
}

const char* host_result_name(TrevnResult result) {
    // Indexed by the number of the result, so the order of these texts must follow the values of
    // TrevnResult; a text put in the middle would shift the names after it.
    static constexpr const char* kNames[] = {
        "ok",
        "invalid argument",
        "not declared in symbols.toml or settings.toml",
        "wrong kind of symbol or setting",
        "conflict with another change",
        "unsafe site",
        "bytes mismatch",
        "out of memory",
        "wrong phase",
        "unsupported",
        "internal error",
        "not found",
        "already exists",
        "suspended in this session",
        "over the limit",
        "turned off by the player",
    };
    // The result may be any number, also a negative one, which is ruled out before the cast to an
    // unsigned type. With 16 names, 0 to 15 are found and 16 answers "unknown".
    if (result < 0 || static_cast<size_t>(result) >= std::size(kNames)) return "unknown";
    return kNames[result];
}

// The common end of the operations that make a change. On success the cell gets the id, on a
// refusal 0, so an old id in the plugin's variable cannot be mistaken for a new change. Whether
// the write succeeded is not looked at, because a null cell is permitted. The handle must be live,
// since the log line reads its id.
TrevnResult report_change_result(const TrevnPlugin* handle, std::string_view operation,
                                 const std::string& label, ChangeStatus status, uint64_t id,
                                 uint64_t* change_cell) {
    const TrevnResult result = result_from_change_status(status);
    // The cell is the plugin's: a bad one is left alone rather than faulted on.
    exchange_plugin_cell(change_cell, result == TREVN_OK ? id : 0);
    if (result != TREVN_OK) {
        plugin_log(handle, TREVN_LOG_WARNING,
                   std::string(operation) + " " + label + " refused: " + host_result_name(result));
    }
    return result;
}

std::string symbol_label(const TrevnPlugin* handle, TrevnSymbol symbol) {
    const std::vector<ResolvedSymbol>& symbols = handle->record->symbols;
    // Has to come before the indexing below: this label is also built for ids that were just
    // refused as out of range.
    if (symbol >= symbols.size()) return "symbol " + std::to_string(symbol) + " (not declared)";
    const ResolvedSymbol& declared = symbols[symbol];
    return declared.absent ? declared.decl.name + " (absent on this game build)"
                           : declared.decl.name;
}

std::string address_label(const void* address) {
    // 16 hex digits and the NUL need 17 bytes. An address of 0x140001000 is shown as
    // 0000000140001000, always at full width.
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIX64,
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

// Reads the id without a null test; op_log writes lines without a valid handle through log_line
// instead.
void plugin_log(const TrevnPlugin* handle, TrevnLogLevel level, std::string_view text) {
    log_line(log_object(), level, handle->id, text);
}

// Uses the process-wide flag and log; the overload below takes both as parameters and does the
// work.
void log_api_failure_once(bool out_of_memory, const SubscriberFailure* subscriber) {
    log_api_failure_once(g_api_failure_logged, log_object(), out_of_memory, subscriber);
}

void log_api_failure_once(std::atomic<bool>& logged, LoaderLog& log, bool out_of_memory,
                          const SubscriberFailure* subscriber) {
    // Setting the flag and reading its old value is one atomic step, so of several threads that
    // fail at the same moment only one goes on to write.
    if (logged.exchange(true)) return;
    // Both texts are literals seen through a view, so choosing one allocates nothing, which
    // matters when memory has just run out.
    const std::string_view line =
        out_of_memory
            ? "a plugin API call ran out of memory; it answered OUT_OF_MEMORY (logged once)"
            : "a plugin API call failed with an exception; it answered INTERNAL (logged once)";
    bool written = false;
    // No exception may leave this function, as it reports a call that has already failed. Joining
    // the subscriber's text allocates and can throw again.
    try {
        written =
            subscriber == nullptr
                ? try_log_line(log, TREVN_LOG_ERROR, "trevn", line)
                : try_log_line(log, TREVN_LOG_ERROR, "trevn",
                               std::string(line) + ": " + subscriber_failure_text(*subscriber) +
                                   ", and the subscribers after it were not called");
    } catch (...) {
        // Out of memory for the names: the line without them.
        try {
            // The same line without the subscriber's details, which needs no string to be built
            // here. If this throws too, `written` stays false and the flag is cleared below.
            written = try_log_line(log, TREVN_LOG_ERROR, "trevn", line);
        } catch (...) {
        }
    }
    // The log's lock was held (by another thread this moment, or by this one): the note is
    // left to the next failure rather than lost.
    if (!written) logged.store(false);
}

}  // namespace trevn
