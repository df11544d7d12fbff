/*
 * Turns the facts of a crash into two reports with the same core content, one in plain text and
 * one in JSON. format_crash_report walks the stack, works out which plugins were involved and
 * passes both results to format_report_texts, which prepares the shared parts and runs write_text
 * and write_json over them. The frames and both output buffers are static, so one report can be
 * made at a time, and report_frames() still holds the last walk afterwards for
 * collect_crash_notes.
 */
#include "loader/crash/crash_report.h"

#include <cstring>

#include "loader/plugin_manager.h"

namespace trevn {
namespace {

constexpr int kPluginApi = 2;
constexpr size_t kVerdictCapacity = 256;

using ull = unsigned long long;

// What a memory fault tried to do, and where.
struct Access {
    const char* word = nullptr;  // null: the exception has no access
    uint64_t address = 0;
};

Access access_of(const EXCEPTION_RECORD& record) {
    Access access;
    // Only these two exceptions describe an access in their parameters, and both the kind and the
    // address must be there before they are read.
    if ((record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION &&
         record.ExceptionCode != EXCEPTION_IN_PAGE_ERROR) ||
        record.NumberParameters < 2)
        return access;
    const ULONG_PTR kind = record.ExceptionInformation[0];
    // Windows gives 0 for a read, 1 for a write and 8 for an execution that was refused; values
    // other than 0 and 8 are shown as a write.
    access.word = kind == 0 ? "read" : kind == 8 ? "execute" : "write";
    access.address = record.ExceptionInformation[1];
    return access;
}

// A plugin and its modules have separate handles that share one runtime record, so the record is
// what tells whether two handles belong to the same plugin.
const LoadedPlugin* report_plugin_of(const TrevnPlugin* handle) {
    return handle == nullptr ? nullptr : handle->record;
}

const char* plugin_id(const LoadedPlugin* plugin) {
    return plugin == nullptr ? "?" : plugin->manifest.id.c_str();
}

// Whether an involved handle's plugin came earlier in the list.
bool plugin_listed_before(const CrashAttribution& attribution, size_t index) {
    for (size_t i = 0; i < index; ++i) {
        if (report_plugin_of(attribution.involved[i]) ==
            report_plugin_of(attribution.involved[index]))
            return true;
    }
    return false;
}

// Null without a plugin manager or for an owner it does not know; the callers print "?" then.
const TrevnPlugin* owner_handle(const CrashResolver& resolver, uint32_t owner) {
    return resolver.plugins == nullptr ? nullptr : resolver.plugins->handle_of_owner(owner);
}

// The handle's own id, which for a module is the module's. owner_plugin_id instead goes through
// the record and names the plugin the module belongs to.
const char* owner_text(const CrashResolver& resolver, uint32_t owner) {
    const TrevnPlugin* handle = owner_handle(resolver, owner);
    return handle == nullptr ? "?" : handle->id.c_str();
}

const char* owner_plugin_id(const CrashResolver& resolver, uint32_t owner) {
    const TrevnPlugin* handle = owner_handle(resolver, owner);
    return handle == nullptr ? "?" : plugin_id(handle->record);
}

// Calls `line` for each line of a text split at LF, a CR at a line's end dropped, empty lines
// skipped.
template <class Line>
void for_each_line(const char* text, size_t length, Line line) {
    // "a", CR, LF, LF, "b" gives two calls, with "a" and "b": the CR is dropped from the first
    // line and the second is empty. With a length of 0 the text is not touched, so callers may
    // pass a null text with it.
    size_t start = 0;
    while (start < length) {
        const void* found = std::memchr(text + start, '\n', length - start);
        const size_t end = found == nullptr ? length : static_cast<const char*>(found) - text;
        size_t size = end - start;
        if (size > 0 && text[start + size - 1] == '\r') --size;
        if (size > 0) line(text + start, size);
        // Steps over the LF. After a last line without one this is length + 1, which ends the loop
        // too.
        start = end + 1;
    }
}

// An address 0x1A2B past its module's base becomes "name+0x1A2B"; outside any module the full
// address is all there is.
void place_of_frame(ReportBuffer& buffer, const CrashFrame& frame) {
    if (frame.module.base != 0) {
        append_format(buffer, "%s+0x%llX", frame.module.name,
                      static_cast<ull>(frame.address - frame.module.base));
    } else {
        append_format(buffer, "0x%llX", static_cast<ull>(frame.address));
    }
}

// Two listed changes out of five read as the kind, then " of a's x, b's y and 3 more".
void region_text(ReportBuffer& buffer, const RegionInfo& region, const CrashResolver& resolver) {
    append(buffer, region_kind_name(region.kind));
    // The second limit holds the loop to eight entries, whatever `listed` says.
    for (uint64_t i = 0; i < region.listed && i < 8; ++i) {
        const RegionChange& change = region.changes[i];
        append_format(buffer, "%s %s's %s", i == 0 ? " of" : ",",
                      owner_text(resolver, change.owner), change.label);
        if (change.symbol != nullptr && change.symbol[0] != '\0')
            append_format(buffer, " [%s]", change.symbol);
    }
    if (region.total > region.listed)
        append_format(buffer, " and %zu more", static_cast<size_t>(region.total - region.listed));
}

// Gives, for example, "f+0x10 (declared by p and 2 more, inside its declared bytes)". Callers must
// have checked that the frame has a symbol.
void symbol_text(ReportBuffer& buffer, const CrashFrame& frame) {
    append_format(buffer, "%s+0x%llX (declared by %s", frame.symbol->decl.name.c_str(),
                  static_cast<ull>(frame.symbol_offset), plugin_id(frame.symbol_plugin));
    if (frame.symbol_others > 0) append_format(buffer, " and %d more", frame.symbol_others);
    append(buffer, frame.symbol_inside ? ", inside its declared bytes)" : ")");
}

struct Register {
    const char* name;
    DWORD64 value;
};

// The order here is the order in both reports. The array's size is part of the parameter's type,
// so a caller with a different number of registers does not compile.
void registers_of(const CONTEXT& context, Register (&out)[17]) {
    const Register registers[17] = {
        {"rax", context.Rax}, {"rbx", context.Rbx}, {"rcx", context.Rcx}, {"rdx", context.Rdx},
        {"rsi", context.Rsi}, {"rdi", context.Rdi}, {"rbp", context.Rbp}, {"rsp", context.Rsp},
        {"r8", context.R8},   {"r9", context.R9},   {"r10", context.R10}, {"r11", context.R11},
        {"r12", context.R12}, {"r13", context.R13}, {"r14", context.R14}, {"r15", context.R15},
        {"rip", context.Rip},
    };
    for (size_t i = 0; i < 17; ++i) out[i] = registers[i];
}

void local_time_text(const SYSTEMTIME& time, char (&out)[32]) {
    ReportBuffer buffer = buffer_over(out);
    append_format(buffer, "%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    // Ends the text by hand, since write_json reads it as a C string. The index is held inside the
    // array even if the buffer were full.
    out[buffer.length < sizeof out ? buffer.length : sizeof out - 1] = '\0';
}

void version_text(ReportBuffer& buffer, const Version& version) {
    append_format(buffer, "%u.%u.%u", version.major, version.minor, version.patch);
    if (!version.prerelease.empty()) append_format(buffer, "-%s", version.prerelease.c_str());
}

// What both reports are made of, worked out once per report.
struct ReportParts {
    const CrashFacts& facts;
    const CrashResolver& resolver;
    const EXCEPTION_RECORD& exception;
    const CrashFrame* frames;
    size_t count;
    const CrashAttribution& attribution;
    Access access{};
    char time[32] = {};
    const char* verdict = "";
    size_t verdict_length = 0;
};

// Writes each section straight into the buffer, with CR LF line ends for a reader on Windows.
// Sections without facts are left out, so their absence is not itself a finding.
void write_text(const ReportParts& parts, ReportBuffer& out) {
    const CrashFacts& facts = parts.facts;
    const CrashResolver& resolver = parts.resolver;
    const CrashAttribution& attribution = parts.attribution;
    // Needs at least one frame, which format_report_texts provides even for an empty stack.
    const CrashFrame& top = parts.frames[0];
    const PluginManager* plugins = resolver.plugins;

    append(out, "Trevn crash report\r\n==================\r\n\r\n");
    append_format(out, "Trevn %s (plugin API %d), game build %s\r\n", facts.loader_version,
                  kPluginApi, resolver.known_build != nullptr ? resolver.known_build : "unknown");
    append_format(out, "Time: %s local, %.1f s after Trevn started%s\r\n", parts.time,
                  facts.seconds_since_start,
                  facts.before_game_ready ? ", before the game was ready" : "");
    if (facts.safe_mode) {
        append(out,
               "This start was in safe mode: only trevn-game and trevn-overlay could load.\r\n");
    }
    append_format(out, "Exception: 0x%08lX %s",
                  static_cast<unsigned long>(parts.exception.ExceptionCode),
                  exception_name(parts.exception.ExceptionCode));
    if (parts.access.word != nullptr) {
        append_format(out, " (%s at ", parts.access.word);
        append_format(out, "0x%llX", static_cast<ull>(parts.access.address));
        append(out, ")");
    }
    append_format(out,
                  "\r\nThread: %lu%s\r\nAddress: ", static_cast<unsigned long>(facts.thread_id),
                  facts.main_thread ? " (main thread)" : "");
    place_of_frame(out, top);

    append(out, "\r\n\r\nVerdict: ");
    // Taken with its length, as the verdict lies in a report buffer. The full stop comes from
    // here, and JSON gets the same words without it.
    append(out, parts.verdict, parts.verdict_length);
    append(out, ".\r\n");
    append(out,
           "  The verdict says where the crash happened and which plugins were involved, not who "
           "caused it.\r\n");
    if (top.region.kind != RegionKind::none) {
        append(out, "  The address is in the ");
        region_text(out, top.region, resolver);
        append(out, ".\r\n");
    }
    if (top.symbol != nullptr) {
        append(out, "  Nearest declared symbol: ");
        symbol_text(out, top);
        append(out, ".\r\n");
    }
    // Says why changes are missing, so that a missing list is not read as an address free of
    // plugin changes.
    if (top.registry_busy) {
        append(out,
               "  The change registry was busy (held by the crashed thread?); changes are not "
               "listed.\r\n");
    }
    for (size_t i = 0; i < attribution.involved_count; ++i) {
        const TrevnPlugin* handle = attribution.involved[i];
        // A handle without a module is the plugin itself; this section names only modules.
        if (handle->module == nullptr) continue;
        append_format(out, "  Through module %s of plugin %s.\r\n", handle->id.c_str(),
                      plugin_id(handle->record));
    }
    for (size_t i = 0; i < attribution.involved_count; ++i) {
        // One line per plugin, even when it is involved through several of its modules.
        if (plugin_listed_before(attribution, i)) continue;
        const LoadedPlugin* plugin = report_plugin_of(attribution.involved[i]);
        // A handle may have no runtime record, and then there is no manifest to take a link from.
        if (plugin == nullptr) continue;
        if (!plugin->manifest.issues.empty()) {
            append_format(out, "  Report it to %s: %s\r\n", plugin->manifest.id.c_str(),
                          plugin->manifest.issues.c_str());
        } else {
            append_format(out, "  %s has no issues link in its plugin.toml.\r\n",
                          plugin->manifest.id.c_str());
        }
    }
    for (size_t i = 0; i < attribution.passed_on_count; ++i) {
        const PassedOn& passed = attribution.passed_on[i];
        append_format(out, "  On the stack but not involved: plugin %s's function hook of ",
                      plugin_id(passed.plugin));
        // Passed-on hooks store just the function's address, so its module and symbol are looked
        // up now.
        CrashFrame function;
        locate_frame(passed.function, resolver, function);
        place_of_frame(out, function);
        // Named only when the hooked address is exactly the declared one; with an offset, the
        // symbol would merely be the nearest.
        if (function.symbol != nullptr && function.symbol_offset == 0)
            append_format(out, " [%s]", function.symbol->decl.name.c_str());
        append(out, " had passed the call on to the game.\r\n");
    }

    append(out,
           "\r\nStack (innermost first; \"scan\" frames are return addresses found on the stack "
           "and may be stale):\r\n");
    for (size_t i = 0; i < parts.count; ++i) {
        const CrashFrame& frame = parts.frames[i];
        // Pads the number to two places, so that #9 and #10 leave the addresses aligned.
        append_format(out, "  #%-2zu ", i);
        place_of_frame(out, frame);
        if (frame.plugin != nullptr) append_format(out, "  [plugin %s]", plugin_id(frame.plugin));
        if (frame.symbol != nullptr) {
            append(out, "  ");
            symbol_text(out, frame);
        }
        if (frame.region.kind != RegionKind::none) {
            append(out, "  [");
            region_text(out, frame.region, resolver);
            append(out, "]");
        }
        append_format(out, "  (%s)", frame_source_name(frame.source));
        // Repeated frames are folded into one line, which keeps a deep recursion from filling the
        // report.
        if (frame.repeats != 0) append_format(out, "  and %u more frame(s) here", frame.repeats);
        append(out, "\r\n");
    }

    if (facts.note_count > 0) {
        append(out, "\r\nNotes from plugins (what each plugin adds to the report):\r\n");
        for (size_t i = 0; i < facts.note_count; ++i) {
            const CrashNote& note = facts.notes[i];
            append_format(out, "  %s:", note.plugin != nullptr ? note.plugin : "?");
            // The text of a failed note ends at its last full line, as collect_crash_notes cut it
            // there.
            if (note.failed) {
                append_format(out,
                              " (its note failed with exception 0x%08lX; what it wrote before)",
                              static_cast<unsigned long>(note.code));
            }
            append(out, "\r\n");
            // A null text is paired with length 0, so for_each_line does not read it.
            for_each_line(note.text, note.text == nullptr ? 0 : note.length,
                          [&](const char* line, size_t size) {
                              append(out, "    ");
                              append(out, line, size);
                              append(out, "\r\n");
                          });
        }
    }

    if (facts.context != nullptr) {
        append(out, "\r\nRegisters:\r\n");
        Register registers[17];
        registers_of(*facts.context, registers);
        for (const Register& reg : registers) {
            append_format(out, "  %-3s 0x%016llX", reg.name, static_cast<ull>(reg.value));
            // Windows leaves the lowest 64 KB of a process unmapped, so a value up to 0xFFFF
            // cannot point into a module, and the lookup is spared.
            if (reg.value > 0xFFFF) {
                ModuleInfo module;
                module_of_address(reg.value, resolver, module);
                if (module.base != 0) {
                    append_format(out, " (%s+0x%llX)", module.name,
                                  static_cast<ull>(reg.value - module.base));
                }
            }
            append(out, "\r\n");
        }
        append_format(out, "  rflags 0x%08lX\r\n",
                      static_cast<unsigned long>(facts.context->EFlags));
    }

    // A missing manager counts as no plugins, so the loop below does not run and the null pointer
    // is not followed.
    const size_t plugin_count = plugins == nullptr ? 0 : plugins->records().size();
    append_format(out, "\r\nPlugins (%zu):\r\n", plugin_count);
    for (size_t i = 0; i < plugin_count; ++i) {
        const LoadedPlugin& plugin = *plugins->records()[i];
        const Manifest& manifest = plugin.manifest;
        append_format(out, "  %s ", manifest.id.c_str());
        version_text(out, manifest.version);
        append_format(out, ", %s, %s phase%s", plugin_state_text(plugin.outcome()),
                      manifest.phase == kPhaseEarly ? "early" : "main",
                      manifest.affects_gameplay ? ", affects gameplay" : "");
        if (!manifest.issues.empty()) append_format(out, ", issues: %s", manifest.issues.c_str());
        append(out, "\r\n");
    }

    if (facts.earlier_count > 0) {
        append(out,
               "\r\nFatal-looking exceptions seen first (vectored handler; some may have been "
               "handled):\r\n");
        // The log kept raw addresses; they are resolved here, when the report is written, and not
        // in the handler that recorded them.
        for (size_t i = 0; i < facts.earlier_count; ++i) {
            const EarlierException& earlier = facts.earlier[i];
            append_format(out, "  0x%08lX %s at ", static_cast<unsigned long>(earlier.code),
                          exception_name(earlier.code));
            format_code_address(earlier.address, resolver, out);
            append_format(out, ", thread %lu\r\n", static_cast<unsigned long>(earlier.thread));
        }
    }

    // Three outcomes: a file name, a reason for having none, or no line at all when neither is
    // known.
    if (facts.minidump != nullptr) {
        append_format(out, "\r\nMinidump: %s\r\n", facts.minidump);
    } else if (facts.no_minidump_reason != nullptr) {
        append_format(out, "\r\nMinidump: none, %s\r\n", facts.no_minidump_reason);
    }

    // The length test also protects the look at the last byte below.
    if (facts.log_tail != nullptr && facts.log_tail_length > 0) {
        append(out, "\r\nEnd of trevn.log:\r\n");
        append(out, facts.log_tail, facts.log_tail_length);
        // The tail may stop in the middle of a line; the report still ends with a line break.
        if (facts.log_tail[facts.log_tail_length - 1] != '\n') append(out, "\r\n");
    }
}

void json_bool(ReportBuffer& out, bool value) {
    append(out, value ? "true" : "false");
}

// Writes the members without the braces, so that write_json can add the source and the repeats to
// the same object. The address comes first and is written for every frame; each optional member
// can therefore start with its own comma.
void json_frame(ReportBuffer& out, const CrashFrame& frame, const CrashResolver& resolver) {
    append(out, "\"address\": \"");
    // A string, because many JSON readers hold numbers as doubles, which lose digits above 2^53.
    append_format(out, "0x%llX", static_cast<ull>(frame.address));
    append(out, "\"");
    if (frame.module.base != 0) {
        append(out, ", \"module\": ");
        append_json_string(out, frame.module.name);
        append(out, ", \"offset\": \"");
        append_format(out, "0x%llX", static_cast<ull>(frame.address - frame.module.base));
        append(out, "\"");
    }
    if (frame.plugin != nullptr) {
        append(out, ", \"plugin\": ");
        append_json_string(out, frame.plugin->manifest.id.c_str(),
                           frame.plugin->manifest.id.size());
    }
    // Tells a reader that a missing "role" means unknown here, not unchanged.
    if (frame.registry_busy) append(out, ", \"registry\": \"busy\"");
    if (frame.region.kind != RegionKind::none) {
        const RegionInfo& region = frame.region;
        append(out, ", \"role\": ");
        append_json_string(out, region_kind_name(region.kind));
        append(out, ", \"changes\": [");
        // Every entry of this loop is written, so the index alone decides about the comma.
        for (uint64_t i = 0; i < region.listed && i < 8; ++i) {
            const RegionChange& change = region.changes[i];
            append(out, i == 0 ? "{" : ", {");
            append_format(out, "\"id\": %llu, \"plugin\": ", static_cast<ull>(change.id));
            append_json_string(out, owner_plugin_id(resolver, change.owner));
            const TrevnPlugin* handle = owner_handle(resolver, change.owner);
            // For a change made by a module, "plugin" names the plugin that owns it and "module"
            // the module itself.
            if (handle != nullptr && handle->module != nullptr) {
                append(out, ", \"module\": ");
                append_json_string(out, handle->id.c_str(), handle->id.size());
            }
            append(out, ", \"kind\": ");
            append_json_string(out, change_kind_name(change.kind));
            append(out, ", \"label\": ");
            append_json_string(out, change.label);
            // Both a null and an empty symbol count as none.
            if (change.symbol != nullptr && change.symbol[0] != '\0') {
                append(out, ", \"symbol\": ");
                append_json_string(out, change.symbol);
            }
            append(out, "}");
        }
        append(out, "]");
        // How many changes exist beyond the listed ones; left out when the list is complete.
        if (region.total > region.listed)
            append_format(out, ", \"more_changes\": %zu",
                          static_cast<size_t>(region.total - region.listed));
    }
    if (frame.symbol != nullptr) {
        append(out, ", \"symbol\": {\"name\": ");
        append_json_string(out, frame.symbol->decl.name.c_str(), frame.symbol->decl.name.size());
        append(out, ", \"offset\": \"");
        append_format(out, "0x%llX", static_cast<ull>(frame.symbol_offset));
        append(out, "\", \"declared_by\": ");
        append_json_string(out, plugin_id(frame.symbol_plugin));
        // Counts the other plugins that declare the symbol, without naming them.
        if (frame.symbol_others > 0)
            append_format(out, ", \"also_declared_by\": %d", frame.symbol_others);
        append(out, ", \"inside\": ");
        json_bool(out, frame.symbol_inside);
        append(out, "}");
    }
}

// Builds the object by hand, member by member. Text that comes from outside goes through
// append_json_string, which adds the quotes; fixed words and numbers are formatted directly. Lists
// without facts are still written, as empty ones, so a reader finds the same top-level members in
// each report.
void write_json(const ReportParts& parts, ReportBuffer& out) {
    const CrashFacts& facts = parts.facts;
    const CrashResolver& resolver = parts.resolver;
    const CrashAttribution& attribution = parts.attribution;
    const PluginManager* plugins = resolver.plugins;

    append(out, "{\n  \"format\": 1,\n  \"trevn\": ");
    append_json_string(out, facts.loader_version);
    append_format(out, ",\n  \"plugin_api\": %d,\n  \"game_build\": ", kPluginApi);
    // JSON has null for an unknown build, where the text report prints "unknown".
    if (resolver.known_build != nullptr) {
        append_json_string(out, resolver.known_build);
    } else {
        append(out, "null");
    }
    append(out, ",\n  \"time\": ");
    append_json_string(out, parts.time);
    append_format(out,
                  ",\n  \"seconds_since_start\": %.1f,\n  \"before_game_ready\": %s,\n  "
                  "\"safe_mode\": %s,\n  \"unfinished_starts\": %u,\n",
                  facts.seconds_since_start, facts.before_game_ready ? "true" : "false",
                  facts.safe_mode ? "true" : "false", facts.unfinished_starts);
    append_format(out, "  \"exception\": {\"code\": \"0x%08lX\", \"name\": ",
                  static_cast<unsigned long>(parts.exception.ExceptionCode));
    append_json_string(out, exception_name(parts.exception.ExceptionCode));
    if (parts.access.word != nullptr) {
        append(out, ", \"access\": ");
        append_json_string(out, parts.access.word);
        append(out, ", \"access_address\": \"");
        append_format(out, "0x%llX", static_cast<ull>(parts.access.address));
        append(out, "\"");
    }
    const std::string_view level = crash_level_word(attribution.level);
    append_format(out, "},\n  \"thread\": %lu,\n  \"main_thread\": %s,\n  \"level\": \"",
                  static_cast<unsigned long>(facts.thread_id),
                  facts.main_thread ? "true" : "false");
    // A string_view need not end in a NUL, so its length goes along.
    append(out, level.data(), level.size());
    append(out, "\",\n  \"summary\": ");
    append_json_string(out, parts.verdict, parts.verdict_length);

    append(out, ",\n  \"plugins_involved\": [");
    // A flag rather than the index decides about commas here, since entries can be skipped.
    bool first = true;
    for (size_t i = 0; i < attribution.involved_count; ++i) {
        if (plugin_listed_before(attribution, i)) continue;
        if (!first) append(out, ", ");
        append_json_string(out, plugin_id(report_plugin_of(attribution.involved[i])));
        first = false;
    }
    append(out, "],\n  \"modules_involved\": [");
    // The first handle may be a plugin without a module, so the first entry written need not be
    // number 0. The flag is started afresh for this list.
    first = true;
    for (size_t i = 0; i < attribution.involved_count; ++i) {
        const TrevnPlugin* handle = attribution.involved[i];
        if (handle->module == nullptr) continue;
        if (!first) append(out, ", ");
        append_json_string(out, handle->id.c_str(), handle->id.size());
        first = false;
    }
    append(out, "],\n  \"plugins_passed_on\": [");
    for (size_t i = 0; i < attribution.passed_on_count; ++i) {
        if (i > 0) append(out, ", ");
        append_json_string(out, plugin_id(attribution.passed_on[i].plugin));
    }
    append(out, "],\n  \"issues\": [");
    first = true;
    for (size_t i = 0; i < attribution.involved_count; ++i) {
        if (plugin_listed_before(attribution, i)) continue;
        const LoadedPlugin* plugin = report_plugin_of(attribution.involved[i]);
        // Plugins without a link are left out, whereas the text report says that they have none.
        if (plugin == nullptr || plugin->manifest.issues.empty()) continue;
        append(out, first ? "{\"plugin\": " : ", {\"plugin\": ");
        append_json_string(out, plugin->manifest.id.c_str(), plugin->manifest.id.size());
        append(out, ", \"url\": ");
        append_json_string(out, plugin->manifest.issues.c_str(), plugin->manifest.issues.size());
        append(out, "}");
        first = false;
    }

    append(out, "],\n  \"stack\": [\n");
    for (size_t i = 0; i < parts.count; ++i) {
        const CrashFrame& frame = parts.frames[i];
        append(out, "    {");
        json_frame(out, frame, resolver);
        append(out, ", \"source\": ");
        append_json_string(out, frame_source_name(frame.source));
        if (frame.repeats != 0) append_format(out, ", \"repeats\": %u", frame.repeats);
        // Each frame is written and there is at least one, so comparing the index with the count
        // is enough to drop the last comma.
        append(out, i + 1 < parts.count ? "},\n" : "}\n");
    }

    append(out, "  ],\n  \"notes\": [");
    for (size_t i = 0; i < facts.note_count; ++i) {
        const CrashNote& note = facts.notes[i];
        append(out, i == 0 ? "\n    {\"plugin\": " : ",\n    {\"plugin\": ");
        append_json_string(out, note.plugin != nullptr ? note.plugin : "?");
        if (note.failed)
            append_format(out, ", \"failed\": \"0x%08lX\"", static_cast<unsigned long>(note.code));
        append(out, ", \"lines\": [");
        // Declared inside the loop, so every note starts its own list of lines. A note with only
        // empty lines gives "[]".
        bool first_line = true;
        for_each_line(note.text, note.text == nullptr ? 0 : note.length,
                      [&](const char* line, size_t size) {
                          if (!first_line) append(out, ", ");
                          append_json_string(out, line, size);
                          first_line = false;
                      });
        append(out, "]}");
    }
    // The line break belongs to the last note; without notes the bracket closes at once and the
    // list reads "[]".
    append(out, facts.note_count > 0 ? "\n  ],\n  \"registers\": {" : "],\n  \"registers\": {");
    // Without a context "registers" stays an empty object.
    if (facts.context != nullptr) {
        Register registers[17];
        registers_of(*facts.context, registers);
        for (size_t i = 0; i < 17; ++i) {
            append_format(out, "%s\"%s\": \"0x%llX\"", i == 0 ? "" : ", ", registers[i].name,
                          static_cast<ull>(registers[i].value));
        }
        append_format(out, ", \"rflags\": \"0x%lX\"",
                      static_cast<unsigned long>(facts.context->EFlags));
    }

    append(out, "},\n  \"plugins\": [");
    const size_t plugin_count = plugins == nullptr ? 0 : plugins->records().size();
    for (size_t i = 0; i < plugin_count; ++i) {
        const LoadedPlugin& plugin = *plugins->records()[i];
        const Manifest& manifest = plugin.manifest;
        append(out, i == 0 ? "\n    {\"id\": " : ",\n    {\"id\": ");
        append_json_string(out, manifest.id.c_str(), manifest.id.size());
        append(out, ", \"version\": ");
        // The version is put together in a small buffer first, because append_json_string needs
        // the whole text at once to quote it.
        char version_storage[96];
        ReportBuffer version = buffer_over(version_storage);
        version_text(version, manifest.version);
        append_json_string(out, version.data, version.length);
        append(out, ", \"state\": ");
        append_json_string(out, plugin_state_text(plugin.outcome()));
        append_format(out, ", \"phase\": \"%s\", \"affects_gameplay\": %s",
                      manifest.phase == kPhaseEarly ? "early" : "main",
                      manifest.affects_gameplay ? "true" : "false");
        if (!manifest.issues.empty()) {
            append(out, ", \"issues\": ");
            append_json_string(out, manifest.issues.c_str(), manifest.issues.size());
        }
        append(out, "}");
    }

    append(out, plugin_count > 0 ? "\n  ],\n  \"earlier_exceptions\": ["
                                 : "],\n  \"earlier_exceptions\": [");
    for (size_t i = 0; i < facts.earlier_count; ++i) {
        const EarlierException& earlier = facts.earlier[i];
        append_format(out, "%s{\"code\": \"0x%08lX\", \"thread\": %lu, \"address\": \"0x%llX\"",
                      i == 0 ? "" : ", ", static_cast<unsigned long>(earlier.code),
                      static_cast<unsigned long>(earlier.thread),
                      static_cast<ull>(earlier.address));
        // Unlike the raw address, module and offset can be compared between two runs, as Windows
        // may load a module elsewhere each time.
        ModuleInfo module;
        module_of_address(earlier.address, resolver, module);
        if (module.base != 0) {
            append(out, ", \"module\": ");
            append_json_string(out, module.name);
            append_format(out, ", \"offset\": \"0x%llX\"",
                          static_cast<ull>(earlier.address - module.base));
        }
        append(out, "}");
    }

    append(out, "],\n  \"minidump\": ");
    // The reason for a missing minidump is given only in the text report; here it is just null.
    if (facts.minidump != nullptr) {
        append_json_string(out, facts.minidump);
    } else {
        append(out, "null");
    }
    append(out, ",\n  \"log_tail\": [");
    // Set by the first line that is not empty, so a tail made up of line breaks alone still gives
    // "[]". A test of the tail's length would not.
    bool any_line = false;
    for_each_line(facts.log_tail, facts.log_tail == nullptr ? 0 : facts.log_tail_length,
                  [&](const char* line, size_t size) {
                      append(out, any_line ? ",\n    " : "\n    ");
                      append_json_string(out, line, size);
                      any_line = true;
                  });
    append(out, any_line ? "\n  ]\n}\n" : "]\n}\n");
}

// Stands in when the facts carry no resolver, so that the code below can use a reference without
// null checks.
CrashResolver g_default_resolver{nullptr, nullptr, 0, 0, "eu4.exe", nullptr, 0};
// Likewise for a missing exception: code 0, no parameters, address 0.
const EXCEPTION_RECORD g_no_exception{};

// Static rather than allocated, because the crashed thread may hold the heap's lock or have
// damaged the heap.
char g_json_storage[kJsonReportCapacity];
char g_text_storage[kTextReportCapacity];
ReportBuffer g_json_buffer{g_json_storage, kJsonReportCapacity, 0};
ReportBuffer g_text_buffer{g_text_storage, kTextReportCapacity, 0};
// Filled by format_crash_report and read again by collect_crash_notes, so a new walk overwrites
// what the notes refer to.
ReportFrames g_frames;

}  // namespace

// Covers more than is_fatal_exception does, such as breakpoints and C++ exceptions, because any
// exception left unhandled can be reported. It does not answer null; an unlisted code becomes
// plain "exception", and the reports print the number beside it.
const char* exception_name(uint32_t code) {
    switch (code) {
        case 0x80000002:
            return "datatype misalignment";
        case 0x80000003:
            return "breakpoint";
        case 0xC0000005:
            return "access violation";
        case 0xC0000006:
            return "in-page error";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC0000025:
            return "noncontinuable exception";
        case 0xC0000026:
            return "invalid disposition";
        case 0xC000008C:
            return "array bounds exceeded";
        case 0xC000008E:
            return "floating-point division by zero";
        case 0xC0000090:
            return "floating-point invalid operation";
        case 0xC0000094:
            return "integer division by zero";
        case 0xC0000095:
            return "integer overflow";
        case 0xC0000096:
            return "privileged instruction";
        case 0xC00000FD:
            return "stack overflow";
        case 0xC0000374:
            return "heap corruption";
        case 0xC0000409:
            return "stack buffer overrun";
        case 0xC0000420:
            return "assertion failure";
        case 0xE06D7363:
            return "C++ exception";
        default:
            return "exception";
    }
}

// Takes frames and attribution as given and does not walk the stack, so a caller can format the
// same crash again with other facts, such as notes collected since.
void format_report_texts(const CrashFacts& facts, const CrashFrame* frames, size_t count,
                         const CrashAttribution& attribution, ReportBuffer& json,
                         ReportBuffer& text) {
    const CrashResolver& resolver =
        facts.resolver != nullptr ? *facts.resolver : g_default_resolver;
    const EXCEPTION_RECORD& exception =
        facts.exception != nullptr ? *facts.exception : g_no_exception;
    // Lives on this function's stack; parts.verdict points into it, which holds as both writers
    // finish before the return.
    char verdict_storage[kVerdictCapacity];
    ReportBuffer verdict = buffer_over(verdict_storage);
    crash_summary(attribution, resolver, verdict);
    ReportParts parts{facts, resolver, exception, frames, count, attribution};
    parts.access = access_of(exception);
    local_time_text(facts.local_time, parts.time);
    parts.verdict = verdict.data;
    parts.verdict_length = verdict.length;
    // Every report has at least one frame; an empty list stands for the exception's address.
    CrashFrame lone;
    // `lone` is declared outside this block because the writers use it through parts.frames
    // afterwards. It carries an address but no lookup, and with no exception either that address
    // is 0.
    if (count == 0) {
        lone.address = reinterpret_cast<uint64_t>(exception.ExceptionAddress);
        parts.frames = &lone;
        parts.count = 1;
    }
    write_text(parts, text);
    write_json(parts, json);
}

// Walk, attribution, texts, in that order, each built on the one before. The attribution is
// returned so that a caller can pass it to format_report_texts again, together with the frames in
// report_frames().
CrashAttribution format_crash_report(const CrashFacts& facts, ReportBuffer& json,
                                     ReportBuffer& text) {
    const CrashResolver& resolver =
        facts.resolver != nullptr ? *facts.resolver : g_default_resolver;
    ReportFrames& walked = report_frames();
    if (facts.context != nullptr) {
        // The stack bounds are those the crashed thread handed over; the walk runs on another
        // thread and could not ask for them itself.
        walked.count = walk_crash_stack(*facts.context, facts.stack_low, facts.stack_high, resolver,
                                        walked.frames, kMaxCrashFrames);
    } else {
        // Without registers there is nothing to walk from, so the report has one frame: the
        // exception's address, or 0 if that is missing as well. It is still located, so its module
        // and symbol can be shown.
        const auto address = facts.exception == nullptr
                                 ? uint64_t{0}
                                 : reinterpret_cast<uint64_t>(facts.exception->ExceptionAddress);
        locate_frame(address, resolver, walked.frames[0]);
        walked.count = 1;
    }
    const CrashAttribution attribution = attribute_crash(walked.frames, walked.count, resolver);
    format_report_texts(facts, walked.frames, walked.count, attribution, json, text);
    return attribution;
}

ReportFrames& report_frames() {
    return g_frames;
}

ReportBuffer& crash_json_buffer() {
    return g_json_buffer;
}

ReportBuffer& crash_text_buffer() {
    return g_text_buffer;
}

}  // namespace trevn
