#pragma once
// What a start of the double waits for after its frames, read from its arguments: texts of the
// loader's log (--until), among them those written while the plugins load (--until-loaded), and
// files (--until-file).
#include <string>
#include <vector>

#include "tests/standin/double_log_reader.h"

namespace trevn::standin {

struct Awaited {
    std::vector<std::string> texts;
    std::vector<std::string> load_texts;
    std::vector<std::string> files;
    bool any() const { return !texts.empty() || !load_texts.empty() || !files.empty(); }
    // The texts of both kinds, for a reader of the log.
    std::vector<std::string> log_texts() const;
};

// The arguments of TREVN_STANDIN_ARGS (separated by spaces; "..." keeps spaces), which come
// after the command line's.
std::vector<std::string> environment_arguments();

// The command line's arguments (the program first) in the process's code page, as main gets
// them, then those of the environment: for code that runs before main does.
std::vector<std::string> start_arguments();

// What the arguments (the program first) ask the start to wait for.
Awaited awaited_of(const std::vector<std::string>& arguments);

// "the loader's log never showed: TEXT" for the first text `log` lacks (a text of the plugins'
// load counts only when `this_start` says the log is this start's), or "the file never came:
// PATH" for the first file missing; empty when everything awaited is there. `log` looks for
// the texts of log_texts().
std::string first_missing(const Awaited& awaited, const LogReader& log, bool this_start);

}  // namespace trevn::standin
