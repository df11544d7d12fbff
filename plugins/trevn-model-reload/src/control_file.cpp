#include "control_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "core/base/one_line_text.h"
#include "core/formats/files.h"
#include "file_kinds.h"
#include "plugins/common/answer_writer.h"
#include "trevn/trevn.hpp"

namespace model_reload {

std::string_view strip_command(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) {
        --end;
    }
    return text.substr(0, end);
}

ControlCommand parse_command(std::string_view text) {
    ControlCommand command;
    const std::string terminated(text);  // strtoull reads up to a NUL
    command.sequence = std::strtoull(terminated.c_str(), nullptr, 10);
    command.reload = text.size() >= 7 && text.find(" reload") != std::string_view::npos;
    return command;
}

bool control_cycle(PluginState& state, std::string& last_text) {
    try {
        char bytes[kControlBytes];
        DWORD read = 0;
        {
            const trevn::UniqueHandle file =
                trevn::open_for_reading(std::filesystem::path(state.control_path));
            if (!file || !ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr)) return false;
        }
        const std::string_view text = strip_command(std::string_view(bytes, read));
        if (text.empty() || text == last_text) return false;
        last_text.assign(text);
        take_command(state, parse_command(text));
        return true;
    } catch (...) {
        return false;  // the next cycle tries again
    }
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollPeriod = std::chrono::milliseconds(200);
constexpr auto kFailedWaitPause = std::chrono::milliseconds(25);

// Keeps the newest kMaxAnsweredCommands of a list, oldest first.
template <class Item>
void keep_newest(std::vector<Item>& items) {
    if (items.size() <= kMaxAnsweredCommands) return;
    items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(kMaxAnsweredCommands));
}

}  // namespace

void take_command(PluginState& state, const ControlCommand& command) {
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        SharedState& shared = state.shared;
        shared.pending_sequence = command.sequence;
        shared.pending_is_reload = command.reload;
        ++shared.commands_taken;
        if (command.reload) shared.last_reload_command = shared.commands_taken;
        if (command.sequence != 0) {
            std::vector<TakenCommand>& unanswered =
                command.reload ? shared.unanswered_reloads : shared.unanswered_status;
            unanswered.push_back({command.sequence, shared.commands_taken});
            keep_newest(unanswered);
        }
        (command.reload ? state.reload_request : state.status_request).store(true);
    }
    state.wake.wake();
}

Clock::time_point control_round(PluginState& state, ControlRounds& rounds, Clock::time_point now) {
    if (now >= rounds.next_poll) {
        rounds.next_poll = now + kPollPeriod;
        control_cycle(state, rounds.last_text);
    }
    Clock::time_point next_answer = Clock::time_point::max();
    try {
        next_answer = write_unwritten_answer(state, now);
    } catch (...) {
        next_answer = now + kPollPeriod;  // tried again with the next poll
    }
    return std::min(rounds.next_poll, next_answer);
}

void control_thread(PluginState& state) {
    ControlRounds rounds;
    rounds.next_poll = Clock::now() + kPollPeriod;
    Clock::time_point wait_end = rounds.next_poll;
    for (;;) {
        try {
            // Until the next poll, or the next answer due; an answer made meanwhile (a reload's
            // end on the game's main thread, a scan's end on the worker) wakes the thread, so
            // that it is written then, whatever the worker does.
            state.answer_wake.wait(wait_end - Clock::now());
            wait_end = control_round(state, rounds, Clock::now());
        } catch (...) {
            // The next round goes on as usual; a failing wait must not make it spin.
            Sleep(static_cast<DWORD>(kFailedWaitPause.count()));
            wait_end = Clock::now();
        }
    }
}

void answer_commands(const std::wstring& control_path, SharedState& shared, bool reload,
                     std::uint64_t up_to, std::string_view answer) {
    std::vector<TakenCommand>& unanswered =
        reload ? shared.unanswered_reloads : shared.unanswered_status;
    const auto answered =
        std::find_if(unanswered.begin(), unanswered.end(),
                     [up_to](const TakenCommand& command) { return command.number > up_to; });
    if (answered == unanswered.begin()) return;
    MadeAnswer reply;
    reply.reload = reload;
    reply.newest = std::prev(answered)->number;
    reply.commands.assign(unanswered.begin(), answered);
    unanswered.erase(unanswered.begin(), answered);
    if (reply.newest == shared.commands_taken) shared.pending_sequence = 0;
    if (control_path.empty()) return;
    // One of its kind not written yet is replaced: this answer names its commands too.
    const auto older = std::find_if(shared.unwritten.begin(), shared.unwritten.end(),
                                    [reload](const MadeAnswer& a) { return a.reload == reload; });
    if (older != shared.unwritten.end()) {
        reply.commands.insert(reply.commands.begin(), older->commands.begin(),
                              older->commands.end());
        shared.unwritten.erase(older);
    }
    keep_newest(reply.commands);
    reply.text.assign(answer);
    reply.made = ++shared.answers_made;
    shared.unwritten.push_back(std::move(reply));
}

void wake_answer_writer(PluginState& state) {
    bool waits = false;
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        waits = !state.shared.unwritten.empty();
    }
    if (waits) state.answer_wake.wake();
}

std::string answer_file_text(const MadeAnswer& answer) {
    if (answer.commands.empty()) return {};
    const std::uint64_t own = answer.commands.back().sequence;
    std::string text = std::to_string(own);
    text += ' ';
    text += answer.text;
    // Each earlier command once, in the order taken; a tool may give two the same sequence.
    std::vector<std::uint64_t> named;
    for (std::size_t i = 0; i + 1 < answer.commands.size(); ++i) {
        const std::uint64_t sequence = answer.commands[i].sequence;
        if (sequence != own && std::find(named.begin(), named.end(), sequence) == named.end()) {
            named.push_back(sequence);
        }
    }
    if (named.empty()) return text;
    text += "also answers";
    for (const std::uint64_t sequence : named) {
        text += ' ';
        text += std::to_string(sequence);
    }
    text += '\n';
    return text;
}

Clock::time_point write_unwritten_answer(PluginState& state, Clock::time_point now) {
    MadeAnswer answer;
    std::uint64_t taken = 0;
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        const SharedState& shared = state.shared;
        if (shared.unwritten.empty()) return Clock::time_point::max();
        const MadeAnswer& first = shared.unwritten.front();
        // Commands taken before the last answer was written: the tool may still be waiting to
        // see that one.
        if (first.newest <= state.taken_at_last_answer &&
            now < state.last_answer_written + kAnswerStands) {
            return state.last_answer_written + kAnswerStands;
        }
        if (!state.answer_writer.due(first.made, now)) return state.answer_writer.next_try();
        answer = first;  // its text is made without the mutex
        taken = shared.commands_taken;
    }
    const std::uint64_t made = answer.made;
    const trevn::plugin_kit::AnswerWriter::Try tried = state.answer_writer.write(
        state.control_path + L".state", answer_file_text(answer), made, now);
    if (!tried.log_line.empty()) {
        trevn::Host{}.log(tried.warning ? TREVN_LOG_WARNING : TREVN_LOG_INFO, "{}", tried.log_line);
    }
    const bool written = !tried.waits && !tried.warning;
    if (written) {
        state.last_answer_written = now;
        state.taken_at_last_answer = taken;
    }
    if (state.answer_probe) state.answer_probe();
    std::lock_guard<std::mutex> hold(state.mutex);
    std::vector<MadeAnswer>& unwritten = state.shared.unwritten;
    if (!tried.waits) {
        const auto done = std::find_if(unwritten.begin(), unwritten.end(),
                                       [made](const MadeAnswer& a) { return a.made == made; });
        if (done != unwritten.end()) {
            unwritten.erase(done);
        } else if (written) {
            // A newer answer of its kind took its place while it was written, naming its
            // commands too: they have their answer now, and the newer one names only its own.
            // When the write gave up, the newer one is the only answer they can still get.
            const auto newer =
                std::find_if(unwritten.begin(), unwritten.end(),
                             [&answer](const MadeAnswer& a) { return a.reload == answer.reload; });
            if (newer != unwritten.end()) {
                std::erase_if(newer->commands, [&answer](const TakenCommand& command) {
                    return command.number <= answer.newest;
                });
            }
        }
    }
    if (unwritten.empty()) return Clock::time_point::max();
    // The one held back when its pause has passed; one newer, or the next, at once.
    return unwritten.front().made == made ? state.answer_writer.next_try() : now;
}

std::string changed_answer(const SharedState& shared) {
    const std::vector<ChangedFile>& changed = shared.watch.changed;
    std::string text = "changed " + std::to_string(changed.size()) + "\n";
    for (const ChangedFile& file : changed) {
        trevn::append_one_line_text(text, file.path);
        text += ' ';
        text += step_label(static_cast<std::int32_t>(file.kind));
        text += '\n';
    }
    return text;
}

}  // namespace model_reload
