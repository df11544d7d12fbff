#pragma once
// The control file of the model reload: an outside tool (an editor, a test harness) names a
// file in TREVN_MODEL_RELOAD_CONTROL before it starts the game, writes one command at a time
// into it ("<sequence>" for the changed files, "<sequence> reload" for a reload) and reads the
// answer from the same path followed by ".state": the sequence, a blank and the answer.
//
// Each command is answered by what it asked, once. A status command: by the first scan that
// began after it, as that scan ends, with "changed <n>" and the changed files. A reload
// command: by the first reload planned from a scan that began after it, as that reload ends
// (done, faulted, failed), or as that scan ends when it is refused, finds nothing changed or
// cannot be queued; so a reload command taken while another reload scans, waits or runs is
// answered by a reload of its own, which takes the files saved before it. Commands of one kind
// that no answer could tell apart share one answer: those taken before the same scan began,
// and an answer kept back by a tool that holds the answer file joins the next one of its kind.
// No command is named by two answers written.
// The answer begins with the newest one's sequence, and when it answers earlier commands too
// it ends with one more line that names them, in the order taken:
//     "also answers <sequence> <sequence>...\n"
// An answer to one command alone has no such line. A tool waiting for its command's answer
// looks for its sequence at the start of the answer file or in that last line. Answers to a
// status command and to a reload command that ran at the same time may come in either order;
// an answer stands in the file a second before one to a command taken before it was written
// replaces it, so that a tool polling the file sees both.
//
// Every line of an answer is the plugin's own: text from the mods (a changed file's path, a
// .gfx entry's name or key, the game console's answer in a reload's lines) is written as the
// log writes it, as UTF-8 (bytes that are not are read as Windows-1252) with each control
// character escaped: \n, \r, \t, \xHH for the other C0 bytes and DEL, \uHHHH for C1 controls
// and the Unicode line and paragraph separators. Text without such bytes stands as it is.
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

// How long an answer stands before one to a command taken before it was written replaces it.
inline constexpr std::chrono::seconds kAnswerStands{1};
// The commands of one kind an answer names at most: a tool that keeps asking while a tool
// holds the answer file, or while a scan runs for minutes, has its oldest ones left out.
inline constexpr std::size_t kMaxAnsweredCommands = 1000;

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
// Makes the command the pending one, counts it among the commands taken and, with a sequence,
// among those of its kind to answer, asks the worker for it and wakes it.
void take_command(PluginState& state, const ControlCommand& command);

// The control thread's rounds: a poll of the control file every 200 ms, and the answers
// written as they are made.
struct ControlRounds {
    std::string last_text;  // the last command taken
    std::chrono::steady_clock::time_point next_poll{};
};
// One round at `now`: the poll when it is due, then the answer that waits when it is due.
// Answers when the next round is due; an answer made meanwhile wakes the thread earlier.
std::chrono::steady_clock::time_point control_round(PluginState& state, ControlRounds& rounds,
                                                    std::chrono::steady_clock::time_point now);
// The control thread's body: its rounds until the process ends.
[[noreturn]] void control_thread(PluginState& state);

// Answers every command of the kind (reload or status) not answered yet whose number among the
// commands taken is at most `up_to`, with one answer that names them all (nothing without a
// control path or such a command). The control thread writes it; the caller wakes that thread
// once the mutex is free (wake_answer_writer). The caller holds the state's mutex: `shared` is
// the state it guards.
void answer_commands(const std::wstring& control_path, SharedState& shared, bool reload,
                     std::uint64_t up_to, std::string_view answer);
// Every command of the kind taken so far.
inline constexpr std::uint64_t kEveryCommand = ~std::uint64_t{0};
// Wakes the control thread when an answer waits for it. Takes the mutex itself.
void wake_answer_writer(PluginState& state);
// The text of the answer file for an answer.
std::string answer_file_text(const MadeAnswer& answer);
// Writes the oldest answer that waits, when it is due at `now`, once and without waiting, on
// the control thread, never under the mutex. A tool that holds the answer file open (it polls
// it) makes the rename fail for that moment: the answer then stays and is tried again later,
// so a reader delays it and never loses it. A path that cannot be replaced (a read-only file,
// a folder, a missing folder) loses it, as the tool then gets no answer anyway; the log says
// why, once. A newer answer of its kind made during the try names only its own commands once
// the try wrote the file, and the lost answer's commands as well when it gave up. Answers when
// the next answer is due (time_point::max() when none waits).
std::chrono::steady_clock::time_point write_unwritten_answer(
    PluginState& state, std::chrono::steady_clock::time_point now);
// "changed <n>\n" and a line "<path> <label>\n" per changed file.
std::string changed_answer(const SharedState& shared);

}  // namespace model_reload
