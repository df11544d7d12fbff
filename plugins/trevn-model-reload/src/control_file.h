#pragma once
// The control file of the model reload: an outside tool (an editor, a test harness) names a
// file in TREVN_MODEL_RELOAD_CONTROL before it starts the game, writes one command at a time
// into it ("<sequence>" for the changed files, "<sequence> reload" for a reload) and reads the
// answer from the same path followed by ".state": the sequence, a blank and the answer.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin_state.h"

namespace model_reload {

// Only the first bytes of the control file count. The answer is written to the path followed
// by ".state.tmp" and renamed to the path followed by ".state": the longest of these names
// must stay within Windows' 259 units, so the control path has at most 249.
inline constexpr std::size_t kControlBytes = 127;
inline constexpr std::size_t kAnswerSuffixUnits = 10;  // ".state.tmp"
inline constexpr std::size_t kMaxControlPath = 259 - kAnswerSuffixUnits;

struct ControlCommand {
    std::uint64_t sequence = 0;  // 0: never answered
    bool reload = false;
};

// The text without trailing '\n', '\r' and ' ' characters.
std::string_view strip_command(std::string_view text);
// The sequence at the start of the text as strtoull reads a decimal number, and whether the
// text asks for a reload (" reload" anywhere).
ControlCommand parse_command(std::string_view text);

// One poll of the control file (no waiting): reads it, and when it holds a command other than
// `last_text`, takes it (take_command). True when a command was taken.
bool control_cycle(PluginState& state, std::string& last_text);
// Makes the command the pending one, in place of any other that waits, counts it among the
// commands taken, asks the worker for it and wakes it.
void take_command(PluginState& state, const ControlCommand& command);
// The control thread's body: a cycle every 200 ms until the process ends.
[[noreturn]] void control_thread(PluginState& state);

// Answers the pending command (nothing without a control path or a pending command) and
// clears it: the answer waits in `shared` for write_unwritten_answer, which the worker runs
// after each pass. The caller holds the state's mutex: `shared` is the state it guards.
void write_answer(const std::wstring& control_path, SharedState& shared, std::string_view answer);

// The command that waits as a scan begins. That scan answers it, with its own sequence, even
// when a newer command is taken while the scan runs: the newer one waits for the next scan,
// which begins after it, so a tool that asks faster than a scan is still answered, each
// command by the first scan that began after it. A command replaced before any scan began
// after it is superseded: the newer one's answer is the only one.
struct WaitingCommand {
    std::uint64_t sequence = 0;  // 0: none waits, or one that is never answered
    bool reload = false;
    std::uint64_t number = 0;  // its place among the commands taken
};
// The pending command. Needs the state's mutex.
WaitingCommand waiting_command(const SharedState& shared);
// Answers `command`, unless an answer was made since for it or a newer command (a reload's
// end answers the pending command), as the answer file never goes back to an older command:
// while it is still the pending one, as write_answer does; otherwise with its own sequence,
// and the newer command stays pending. Needs the mutex.
void answer_command(const std::wstring& control_path, SharedState& shared,
                    const WaitingCommand& command, std::string_view answer);
// Writes the answer that waits, when it is due at `now` (the worker's answer writer says), once
// and without waiting, on the worker, never under the mutex. A tool that holds the answer file
// open (it polls it) makes the rename fail for that moment: the answer then stays and is tried
// again later, so a reader delays it and never loses it. A path that cannot be replaced (a
// read-only file, a folder, a missing folder) loses it, as the tool then gets no answer anyway;
// the log says why, once. True when an answer still waits.
bool write_unwritten_answer(PluginState& state, std::chrono::steady_clock::time_point now);
// "changed <n>\n" and a line "<path> <label>\n" per changed file.
std::string changed_answer(const SharedState& shared);

}  // namespace model_reload
