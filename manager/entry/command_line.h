#pragma once
#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "core/formats/language.h"
#include "manager/window/screenshot.h"

namespace trevn::manager {

// What the command line asks for.
struct CommandLine {
    enum class Mode { normal, check_package, remove_after_exit };
    Mode mode = Mode::normal;
    std::wstring remove_path;  // --remove-after-exit: the file, then the process id
    DWORD remove_process_id = 0;
    std::wstring game_folder;                // --game, in normal form; empty when not given
    std::optional<i18n::Language> language;  // --lang, when it names a language
    std::optional<ScreenshotOptions> screenshot;
};

// Reads the arguments after the program name. Options match exactly; a value option takes
// the next argument (never read as an option) and is ignored when it is last; a later
// repetition replaces an earlier value. --check-package and a complete --remove-after-exit
// end the reading at once.
CommandLine parse_command_line(std::span<const std::wstring> args);

// Screenshot options without a folder to write to: the program ends with exit code 2.
bool screenshot_folder_missing(const CommandLine& command_line);

}  // namespace trevn::manager
