#include "control_file.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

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

void take_command(PluginState& state, const ControlCommand& command) {
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        state.shared.pending_sequence = command.sequence;
        state.shared.pending_is_reload = command.reload;
        ++state.shared.commands_taken;
        (command.reload ? state.reload_request : state.status_request).store(true);
    }
    state.wake.wake();
}

void control_thread(PluginState& state) {
    std::string last_text;
    for (;;) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      std::chrono::milliseconds(200));
        control_cycle(state, last_text);
    }
}

namespace {

// "<sequence> <answer>", for the worker to write; a newer answer replaces one not yet written.
void make_answer(SharedState& shared, std::uint64_t sequence, std::uint64_t number,
                 std::string_view answer) {
    std::string text = std::to_string(sequence);
    text += ' ';
    text += answer;
    shared.unwritten_answer = std::move(text);
    ++shared.answers_made;
    shared.last_answered = number;
}

}  // namespace

void write_answer(const std::wstring& control_path, SharedState& shared, std::string_view answer) {
    if (control_path.empty() || shared.pending_sequence == 0) return;
    // The pending command is the last one taken.
    make_answer(shared, shared.pending_sequence, shared.commands_taken, answer);
    shared.pending_sequence = 0;
}

WaitingCommand waiting_command(const SharedState& shared) {
    return {shared.pending_sequence, shared.pending_is_reload, shared.commands_taken};
}

void answer_command(const std::wstring& control_path, SharedState& shared,
                    const WaitingCommand& command, std::string_view answer) {
    if (command.sequence == 0 || shared.last_answered >= command.number) return;
    if (command.number == shared.commands_taken) {
        write_answer(control_path, shared, answer);
        return;
    }
    if (control_path.empty()) return;
    make_answer(shared, command.sequence, command.number, answer);
}

bool write_unwritten_answer(PluginState& state, std::chrono::steady_clock::time_point now) {
    std::string text;
    std::uint64_t made = 0;
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        if (state.shared.unwritten_answer.empty()) return false;
        made = state.shared.answers_made;
        if (!state.answer_writer.due(made, now)) return true;
        text = state.shared.unwritten_answer;
    }
    const trevn::plugin_kit::AnswerWriter::Try tried =
        state.answer_writer.write(state.control_path + L".state", text, made, now);
    if (!tried.log_line.empty()) {
        trevn::Host{}.log(tried.warning ? TREVN_LOG_WARNING : TREVN_LOG_INFO, "{}", tried.log_line);
    }
    std::lock_guard<std::mutex> hold(state.mutex);
    // A newer answer made meanwhile waits for its own write.
    if (state.shared.answers_made != made) return true;
    if (!tried.waits) state.shared.unwritten_answer.clear();
    return !state.shared.unwritten_answer.empty();
}

std::string changed_answer(const SharedState& shared) {
    const std::vector<ChangedFile>& changed = shared.watch.changed;
    std::string text = "changed " + std::to_string(changed.size()) + "\n";
    for (const ChangedFile& file : changed) {
        text += file.path;
        text += ' ';
        text += step_label(static_cast<std::int32_t>(file.kind));
        text += '\n';
    }
    return text;
}

}  // namespace model_reload
