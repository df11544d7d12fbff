/*
 * Turns the program's arguments into one CommandLine in a single pass from left to right. Two
 * options end the pass at once with a mode of their own; the others collect values, and those
 * about screenshots share one optional that the first of them creates. Unknown arguments are
 * passed over without a message. The caller tests the mode first, then whether screenshot options
 * came without a folder.
 */
#include "manager/entry/command_line.h"

#include <cstdlib>
#include <cwchar>

#include "core/base/text.h"
#include "manager/environment/game_folder.h"

namespace trevn::manager {
namespace {

// Creates the options on first use, so a set optional means that at least one screenshot option
// came with a value.
ScreenshotOptions& screenshot_options(CommandLine& command_line) {
    if (!command_line.screenshot) command_line.screenshot.emplace();
    return *command_line.screenshot;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::wstring> args) {
    CommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& option = args[i];
        if (option == L"--check-package") {
            result.mode = CommandLine::Mode::check_package;
            return result;
        }
        if (option == L"--remove-after-exit") {
            // Both values must follow: with the option at index 0, at least three arguments are
            // needed.
            if (i + 2 < args.size()) {
                result.mode = CommandLine::Mode::remove_after_exit;
                result.remove_path = args[i + 1];
                result.remove_process_id =
                    static_cast<DWORD>(std::wcstol(args[i + 2].c_str(), nullptr, 10));
                return result;
            }
            continue;  // without both values it is not the one-shot mode
        }
        const bool takes_value = option == L"--game" || option == L"--screenshot" ||
                                 option == L"--tab" || option == L"--select" ||
                                 option == L"--build" || option == L"--dialog" ||
                                 option == L"--scale" || option == L"--width" ||
                                 option == L"--height" || option == L"--lang";
        if (!takes_value) continue;
        if (i + 1 >= args.size()) break;  // a value option last is ignored
        // Stepping i here keeps the loop from reading the value as an option: "--tab --width" sets
        // the tab to "--width".
        const std::wstring& value = args[++i];
        if (option == L"--game") {
            result.game_folder = normal_folder_path(value);
        } else if (option == L"--screenshot") {
            screenshot_options(result).folder = value;
        } else if (option == L"--tab") {
            screenshot_options(result).tab = utf8_from_wide(value);
        } else if (option == L"--select") {
            screenshot_options(result).select = utf8_from_wide(value);
        } else if (option == L"--build") {
            screenshot_options(result).build = utf8_from_wide(value);
        } else if (option == L"--dialog") {
            screenshot_options(result).dialog = utf8_from_wide(value);
        } else if (option == L"--scale") {
            // As _wtoi reads it: text that is no number gives 0.
            const int scale = _wtoi(value.c_str());
            // Values below 50 are raised to it, so "20" and "abc" (read as 0) both give 50, while
            // 125 stays.
            screenshot_options(result).scale = scale < 50 ? 50 : scale;
        } else if (option == L"--width") {
            const int width = _wtoi(value.c_str());
            screenshot_options(result).width = width < 720 ? 720 : width;
        } else if (option == L"--height") {
            const int height = _wtoi(value.c_str());
            screenshot_options(result).height = height < 720 ? 720 : height;
        } else if (option == L"--lang") {
            result.language = i18n::language_from_game_setting(utf8_from_wide(value));
        }
    }
    return result;
}

// A folder given as an empty string counts as missing too.
bool screenshot_folder_missing(const CommandLine& command_line) {
    return command_line.screenshot && command_line.screenshot->folder.empty();
}

}  // namespace trevn::manager
