/*
 * Turns the double's arguments into a list of things to wait for and checks that list against the
 * log and the disk. start_arguments joins the command line with the environment's arguments,
 * awaited_of sorts the values of the --until options by kind, and first_missing reports the first
 * one not there yet. Nothing here waits or keeps state, so a caller can repeat the check.
 */
#include "tests/standin/double_awaited.h"

#include <windows.h>

#include <shellapi.h>

namespace trevn::standin {

std::vector<std::string> environment_arguments() {
    std::vector<std::string> arguments;
    // Read through the system, not the C runtime: this also runs before main.
    const DWORD size = GetEnvironmentVariableA("TREVN_STANDIN_ARGS", nullptr, 0);
    if (size == 0) return arguments;
    std::string text(size, '\0');
    // The first call's size counts the terminator and the second call's result does not, so this
    // resize drops it.
    text.resize(GetEnvironmentVariableA("TREVN_STANDIN_ARGS", text.data(), size));
    std::string current;
    bool quoted = false;
    // Tells an empty quoted argument from a run of spaces: "" adds an empty string, while two
    // spaces in a row add nothing.
    bool any = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments.push_back(current);
    return arguments;
}

std::vector<std::string> start_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // A failed conversion gives size 0; one character is still allocated so that the resize
        // below leaves an empty string instead of wrapping around.
        std::string argument(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
        argument.resize(argument.size() - 1);
        arguments.push_back(std::move(argument));
    }
    if (wide != nullptr) LocalFree(wide);
    for (std::string& extra : environment_arguments()) arguments.push_back(std::move(extra));
    return arguments;
}

Awaited awaited_of(const std::vector<std::string>& arguments) {
    Awaited awaited;
    // Starts after the program's name and stops before the last argument, so an option without a
    // value is ignored. Each match also skips its value: "--until --until-file" waits for the text
    // "--until-file".
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--until") awaited.texts.push_back(arguments[++i]);
        if (argument == "--until-loaded") awaited.load_texts.push_back(arguments[++i]);
        if (argument == "--until-file") awaited.files.push_back(arguments[++i]);
    }
    return awaited;
}

std::vector<std::string> Awaited::log_texts() const {
    std::vector<std::string> all = texts;
    all.insert(all.end(), load_texts.begin(), load_texts.end());
    return all;
}

std::string first_missing(const Awaited& awaited, const LogReader& log, bool this_start) {
    for (const std::string& text : awaited.texts) {
        if (!log.holds(text)) return "the loader's log never showed: " + text;
    }
    for (const std::string& text : awaited.load_texts) {
        // With this_start false, a load text counts as missing even if the log holds it.
        if (!this_start || !log.holds(text)) {
            return "the loader's log never showed: " + text;
        }
    }
    for (const std::string& path : awaited.files) {
        // The path as the command line gave it, in the process's code page.
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return "the file never came: " + path;
        }
    }
    return {};
}

}  // namespace trevn::standin
