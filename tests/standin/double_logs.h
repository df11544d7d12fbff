#pragma once
// The game double's log writer: one file sink per log of the game's user folder (error.log,
// game.log), each an object of one class whose virtual table lies in read-only data, written
// through its virtual write and deleted through its virtual destructor at exit, as the game
// does. The log throttle swaps the two slots (double_file_sink_destroy_slot and
// double_file_sink_write_slot) and declares the code that reads a sink's path
// (double_channel_log_path).
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
// The class's virtual table: slot 0 the deleting destructor (sink, flags), slot 1 write
// (sink, channel, source file, source line, message), both game strings.
extern const void* const double_file_sink_vtable[];
// The path of the sink's log file as a C text: the code the game runs to read it (the sink's
// file object 32 bytes in, its path a game string 8 bytes into that).
const char* double_sink_log_path(void* sink);
}

namespace trevn::standin {

namespace offsets {
inline constexpr size_t kSinkFile = 0x20;    // the sink's file object (may be null)
inline constexpr size_t kFilePath = 0x08;    // the file object's path, a game string
inline constexpr size_t kFileHandle = 0x00;  // the double's own: the open file
}  // namespace offsets

// Opens the logs as the game does at its start: logs/error.log and logs/game.log of the user
// folder (UTF-8 with forward slashes and a trailing one, as the game writes it), each emptied.
void open_logs(const std::string& folder);
// The default script's logging: 15 equal errors from one source line, two CALL_STACK lines,
// one line of game.log.
void log_error_burst();
// The log-throttle script's logging besides: two threads that log 50 equal errors each at
// once, and an error of 301 bytes 11 times.
void log_from_threads();
// One line of error.log from the game's source file and line, as the game logs a script error.
void log_script_error(const std::string& source, int32_t line, const std::string& message);
// The script-errors script's logging: one line each of a message naming a file and line, a
// script error, two lines of one undefined event target (one in a tooltip), an unknown
// country, a file the game could not open, and interface, localisation and texture messages.
void log_script_errors();
// Deletes every sink through slot 0 of its virtual table, as the game closes its logs at exit.
void close_logs();

}  // namespace trevn::standin
