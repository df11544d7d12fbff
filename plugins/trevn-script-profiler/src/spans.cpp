// Profiling spans: the start and end of a measurement, the hooks it places, and the owner
// resolution that runs a day at a time while it lasts.
#include <windows.h>
#include <x86intrin.h>

#include <cstdio>

#include "core/base/text.h"
#include "plugins/common/number_text.h"
#include "profiler_state.h"
#include "profiler_symbols.hpp"
#include "thread_records.h"
#include "timing_detours.h"

namespace script_profiler {
namespace {

// Used by `end_span` when a span is too short to measure the tick rate; it also keeps that
// division away from a wall time of 0.
constexpr double kFallbackTicksPerSecond = 3'000'000'000.0;
constexpr double kShortestMeasuredSpan = 0.01;

const char* const kHookedFunctions =
    "hooks on CAndTrigger::Evaluate, CEffect::Execute and CScriptedTrigger::Evaluate";

void remove_hook(trevn::Hook& hook) {
    hook.remove();
}

}  // namespace

// Reads `fixed` without a `Held`, which holds because `fixed` is set once at load. An exception
// from the group passes through to `start_span`, which turns it into a log warning.
void place_hooks() {
    trevn::Host host;
    const bool scripted = profiler_state().fixed.scripted_trigger_hook;
    host.change_group([&] {
        host.hook_function(and_trigger_hook(), sym::and_trigger_evaluate, &on_and_trigger_evaluate);
        host.hook_function(effect_hook(), sym::effect_execute, &on_effect_execute);
        if (scripted) {
            host.hook_function(scripted_trigger_hook(), sym::scripted_trigger_evaluate,
                               &on_scripted_trigger_evaluate);
        }
    });
}

void start_span(State::Held& held, std::uint32_t day_limit) {
    // A start during a running span changes nothing, so the running span keeps its counts and its
    // day limit.
    if (held->measuring || !held->in_session) return;
    // The tables are cleared before the hooks go in: detours write their records without a lock,
    // so clearing under live hooks would race with them.
    reset_records();
    // A mark is a position in a record's `order`, so it must fall back to 0 together with `used`.
    // A mark of 500 left from the last span would leave the first 500 blocks of this one without a
    // lookup.
    held->resolution_marks.assign(held->resolution_marks.size(), 0);
    held->days_counted = 0;
    held->day_limit = day_limit;
    held->first_day.clear();
    held->last_day.clear();
    SYSTEMTIME now;
    GetLocalTime(&now);
    char started[32];
    std::snprintf(started, sizeof started, "%04d-%02d-%02dT%02d:%02d:%02d", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    held->started = started;
    const std::string name =
        csv_file_name(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    // Widened one char at a time, which keeps the text intact only while the name is ASCII.
    held->csv_file_name.assign(name.begin(), name.end());
    const std::wstring user = user_folder(profiler_state().fixed.game);
    held->logs_folder = user.empty() ? L"logs" : user + L"\\logs";
    trevn::Host host;
    try {
        // On failure `measuring` is still false, so a later `end_span` does nothing; the old
        // records and day counts are gone by then, while `last_report` stays.
        place_hooks();
    } catch (const std::exception& error) {
        host.log(TREVN_LOG_WARNING, "profiling span not started: {}", error.what());
        return;
    }
    // Both clocks are read after the hooks are placed, so that work is not part of the span, and
    // next to each other, because `end_span` divides one difference by the other to get the tick
    // rate.
    held->start_tsc = __rdtsc();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    held->start_qpc = counter.QuadPart;
    held->measuring = true;
    held.state().measuring_now.store(true, std::memory_order_release);
    if (day_limit == 0) {
        host.log(TREVN_LOG_INFO, "profiling span started: {}", kHookedFunctions);
    } else {
        host.log(TREVN_LOG_INFO, "profiling span started for {} days: {}", day_limit,
                 kHookedFunctions);
    }
    refresh_panel(held);
}

void end_span(State::Held& held, SpanStatus status, bool at_exit) {
    // Makes a second end harmless, such as the process exit after the span has already ended: no
    // second CSV is written.
    if (!held->measuring) return;
    held->measuring = false;
    held.state().measuring_now.store(false, std::memory_order_release);
    // At process detach the hooks stay in place, and the owner lookups, the panel and the log are
    // left out too; what remains is the merge and the CSV.
    if (!at_exit) {
        remove_hook(and_trigger_hook());
        remove_hook(effect_hook());
        remove_hook(scripted_trigger_hook());
    }
    const std::uint64_t tsc = __rdtsc();
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // A counter difference of 25,000,000 at 10,000,000 counts per second gives 2.5 s.
    const double wall = frequency.QuadPart > 0
                            ? static_cast<double>(counter.QuadPart - held->start_qpc) /
                                  static_cast<double>(frequency.QuadPart)
                            : 0.0;
    const Fixed& fixed = held.state().fixed;
    ReportFacts facts;
    facts.status = status;
    facts.first_day = held->first_day;
    facts.last_day = held->last_day;
    facts.days = held->days_counted;
    facts.wall_seconds = wall;
    // The tick rate is measured over the span itself: 7,500,000,000 ticks in 2.5 s give
    // 3,000,000,000 per second. At 0.01 s or less the fallback rate stands in.
    facts.ticks_per_second = wall > kShortestMeasuredSpan
                                 ? static_cast<double>(tsc - held->start_tsc) / wall
                                 : kFallbackTicksPerSecond;
    facts.started = held->started;
    facts.version = fixed.version;
    facts.build = fixed.build;
    facts.multiplayer = held->multiplayer;
    facts.ironman = held->ironman;
    // Without the game's call the id is 0, which no Windows thread has, so every block's
    // `main_ticks` stays 0.
    const std::uint32_t main_thread = fixed.game != nullptr && fixed.game->main_thread_id != nullptr
                                          ? fixed.game->main_thread_id()
                                          : 0;
    const MergedTotals merged = merge_threads(main_thread);
    if (!at_exit) {
        // Blocks first met since the last lookup pass need their owners before the reports read
        // the index.
        resolve_new_blocks(held);
        held.index().forget_unowned();
    }
    const Report csv_report = build_report(merged, held.index(), facts, true, !at_exit);
    // The name made at the start may be taken by now, so the name really used is stored back; the
    // panel text and the log line are built from it.
    const std::wstring name = free_csv_name(held->logs_folder, held->csv_file_name);
    held->csv_file_name = name;
    const std::wstring path = held->logs_folder + L"\\" + name;
    const bool wrote = write_file_replacing(path, report_csv(csv_report));
    if (at_exit) return;
    held->csv_path_text = "logs\\" + trevn::utf8_from_wide(name);
    held->write_failed = !wrote;
    held->last_report = build_report(merged, held.index(), facts, false, true);
    trevn::Host().log(
        TREVN_LOG_INFO,
        "profiling span ended ({}): {} days, {} s, {} root calls on {} threads; "
        "hooks removed; {} {}",
        status == SpanStatus::complete ? "complete" : "interrupted: the session ended",
        held->days_counted, trevn::kit::fixed_text(wall, 1), held->last_report->root_calls,
        held->last_report->threads, wrote ? "wrote" : "could not write",
        trevn::utf8_from_wide(path));
    refresh_panel(held);
}

// Works in increments: each call looks up only the blocks added since the one before, which
// spreads the cost over the span's days. It can run while detours add blocks, since it reads no
// further than the `used` it loaded.
void resolve_new_blocks(State::Held& held) {
    const Fixed& fixed = held.state().fixed;
    if (!held->church_aspects_walked && fixed.aspect_db_pointer != 0) {
        std::uint64_t database = 0;
        // A failed read or a null database leaves `church_aspects_walked` false, so the next call
        // tries again; after one walk the flag holds for later spans too.
        if (read_guarded(fixed.aspect_db_pointer, sizeof database, &database) && database != 0) {
            held.index().walk_church_aspects(database);
            held->church_aspects_walked = true;
        }
    }
    const std::uint32_t count = thread_record_count();
    // Threads can get their records during a span; their marks start at 0.
    if (held->resolution_marks.size() < count) held->resolution_marks.resize(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ThreadRecord* record = thread_record_at(i);
        if (record == nullptr) continue;
        const std::uint32_t used =
            std::min(record->used.load(std::memory_order_acquire), kMaxUsedSlots);
        // With a mark of 120 and `used` at 150, positions 120 to 149 are looked up and the mark
        // becomes 150; if nothing is added, the next call does no lookups for this record.
        for (std::uint32_t n = held->resolution_marks[i]; n < used; ++n) {
            const BlockEntry& entry = record->slots[record->order[n] & (kBlockSlots - 1)];
            if (entry.key != 0) held.index().lookup(entry.key, entry.list, true);
        }
        held->resolution_marks[i] = used;
    }
}

}  // namespace script_profiler
