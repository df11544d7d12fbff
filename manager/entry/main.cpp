// TrevnManager: the player's program. The entry reads the command line, serves the one-shot
// modes, chooses the language and hands over to the window.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "core/plan/user_folder.h"
#include "manager/entry/command_line.h"
#include "manager/entry/package_check.h"
#include "manager/neighbours.h"
#include "manager/shell/removal.h"
#include "manager/window/window.h"
#include "net/texts.h"
#include "ui/i18n/texts.h"

namespace {

std::vector<std::wstring> program_arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    if (argv == nullptr) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
    using namespace trevn;
    using namespace trevn::manager;
    // No DLL from the current or the program's folder takes the place of a system one.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");

    const std::vector<std::wstring> args = program_arguments();
    const CommandLine command_line = parse_command_line(args);
    if (command_line.mode == CommandLine::Mode::check_package) return check_package();
    if (command_line.mode == CommandLine::Mode::remove_after_exit) {
        return remove_after_exit(command_line.remove_path, command_line.remove_process_id);
    }

    if (!command_line.screenshot) {
        remove_removal_copies();
    } else if (screenshot_folder_missing(command_line)) {
        return 2;
    }

    i18n::set_language_override(command_line.language);
    const std::filesystem::path user_folder = find_user_folder(command_line.game_folder);
    i18n::set_current_language(i18n::choose_language(user_folder, true).language);
    // The network library's errors are shown in the player's language too.
    net::set_translation(i18n::tr, i18n::current_language);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    WindowStart start;
    start.package = neighbours().load_package(start.package_error);
    start.game_folder = command_line.game_folder;
    start.screenshot = command_line.screenshot;
    start.show_command = show_command;
    return run_window(std::move(start));
}
