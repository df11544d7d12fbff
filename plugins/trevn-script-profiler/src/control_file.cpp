// The control file: an outside tool names a file in TREVN_SCRIPT_PROFILER_CONTROL, writes
// "<number> start", "<number> measure <days>" or "<number> stop" into it, and reads the
// profiler's answer from the same path followed by ".state".
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/formats/files.h"
#include "plugins/common/worker_wake.h"
#include "profiler_state.h"

namespace script_profiler {
namespace {

constexpr std::size_t kCommandBytes = 127;
constexpr auto kPollPeriod = std::chrono::milliseconds(200);
// The pause after a wait that failed, so that a failing wait does not make the thread spin.
constexpr auto kFailedWaitPause = std::chrono::milliseconds(25);

// Wakes the control thread when a command's answer is made. The process's one control thread
// outlives every state a test makes, so the wake-up is not part of the state.
trevn::plugin_kit::WorkerWake& answer_wake() {
    static trevn::plugin_kit::WorkerWake* wake = new trevn::plugin_kit::WorkerWake();
    return *wake;
}

// One command as it was taken: each queued run owns its text, so two commands taken before
// the main thread runs the first each do their own work.
struct QueuedCommand {
    std::uint64_t sequence = 0;
    std::string text;
};

std::string read_command(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const trevn::UniqueHandle owner(file);
    char buffer[kCommandBytes];
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return {};
    std::string text(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The leading unsigned decimal number after white space; 0 when no digit leads.
std::uint64_t sequence_of(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos || text[first] < '0' || text[first] > '9') return 0;
    return std::strtoull(text.c_str() + first, nullptr, 10);
}

}  // namespace

bool control_cycle(const std::wstring& path, std::string& last_text) {
    State& state = profiler_state();
    const std::string text = read_command(path);
    if (text.empty() || text == last_text) return false;
    auto command = std::make_unique<QueuedCommand>();
    command->sequence = sequence_of(text);
    command->text = text;
    {
        auto held = state.hold();
        held->last_command = text;
    }
    last_text = text;
    const TrevnGameApi* game = state.fixed.game;
    if (game != nullptr && game->run_on_main_thread != nullptr &&
        game->run_on_main_thread(&run_command, command.get()) == 0) {
        command.release();
        return true;
    }
    // The game took no work: the tool still gets its answer, the state as it is.
    write_state(command->sequence);
    return true;
}

void control_thread(const std::wstring& path) {
    ControlRounds rounds;
    rounds.next_poll = ControlRounds::Clock::now() + kPollPeriod;
    ControlRounds::Clock::time_point wait_end = rounds.next_poll;
    for (;;) {
        try {
            // Until the next poll, or the next try of an answer a tool holds back; an answer
            // made meanwhile wakes the thread and is written at once.
            answer_wake().wait(wait_end - ControlRounds::Clock::now());
            wait_end = control_round(path, rounds, ControlRounds::Clock::now());
        } catch (...) {
            // The next round goes on as usual; a failing wait must not make it spin.
            Sleep(static_cast<DWORD>(kFailedWaitPause.count()));
            wait_end = ControlRounds::Clock::now();
        }
    }
}

ControlRounds::Clock::time_point control_round(const std::wstring& path, ControlRounds& rounds,
                                               ControlRounds::Clock::time_point now) {
    if (now >= rounds.next_poll) {
        rounds.next_poll = now + kPollPeriod;
        control_cycle(path, rounds.last_text);
    }
    write_unwritten_answer(path, rounds.writer, now);
    return std::min(rounds.next_poll, rounds.writer.next_try());
}

void run_command(void* context) {
    const std::unique_ptr<QueuedCommand> command(static_cast<QueuedCommand*>(context));
    if (command == nullptr) return;
    // The command's work and its answer each have their own guard: a command that fails on
    // the way is still answered, with the state as it is then.
    try {
        unsigned long long number = 0;
        char word[16] = {};
        unsigned count = 0;
        const int fields =
            std::sscanf(command->text.c_str(), "%llu %15s %u", &number, word, &count);
        if (fields >= 2) {
            State& state = profiler_state();
            auto held = state.hold();
            if (std::strcmp(word, "start") == 0) {
                start_span(held, 0);
            } else if (std::strcmp(word, "measure") == 0 && fields == 3) {
                start_span(held, count);
            } else if (std::strcmp(word, "stop") == 0) {
                end_span(held, SpanStatus::complete, false);
            }
            refresh_panel(held);
        }
    } catch (...) {
    }
    write_state(command->sequence);
}

void write_state(std::uint64_t sequence) {
    // A second try when the first cannot even make the answer's text (memory that ran out for a
    // moment): every command gets its answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            State& state = profiler_state();
            std::string answer = std::to_string(sequence);
            {
                auto held = state.hold();
                answer += held->measuring ? " measuring" : " idle " + held->csv_path_text;
                answer += '\n';
                held->unwritten_answer = std::move(answer);
                held->answer_path = state.fixed.control_path;
                ++held->answers_made;
            }
            break;
        } catch (...) {
        }
    }
    try {
        answer_wake().wake();
    } catch (...) {
        // The control thread's next poll writes it.
    }
}

bool write_unwritten_answer(const std::wstring& control_path,
                            trevn::plugin_kit::AnswerWriter& writer,
                            std::chrono::steady_clock::time_point now) {
    State& state = profiler_state();
    std::string text;
    std::uint64_t made = 0;
    {
        auto held = state.hold();
        // Another path's answer belongs to the thread that polls that path.
        if (held->unwritten_answer.empty() || held->answer_path != control_path) return false;
        made = held->answers_made;
        if (!writer.due(made, now)) return true;
        text = held->unwritten_answer;
    }
    const trevn::plugin_kit::AnswerWriter::Try tried =
        writer.write(control_path + L".state", text, made, now);
    if (!tried.log_line.empty()) {
        trevn::Host{}.log(tried.warning ? TREVN_LOG_WARNING : TREVN_LOG_INFO, "{}", tried.log_line);
    }
    auto held = state.hold();
    // A newer answer made meanwhile waits for its own write.
    if (held->answers_made != made) return true;
    if (!tried.waits) held->unwritten_answer.clear();
    return !held->unwritten_answer.empty();
}

}  // namespace script_profiler
