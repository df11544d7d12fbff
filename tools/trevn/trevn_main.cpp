// trevn: the plugin author's tool.
//
//   trevn gen [--lang c|cpp|rust|rust-sdk]... [--out <folder>] <plugin folder>
//   trevn check [--exe <eu4.exe>] [--no-lock] [--assume-build <id>] [--strict-translations]
//               <plugin folder>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/trevn/check_command.h"
#include "tools/trevn/gen_command.h"

namespace {

constexpr const char* kUsage =
    "usage: trevn gen [--lang c|cpp|rust|rust-sdk]... [--out <folder>] <plugin folder>\n"
    "       trevn check [--exe <eu4.exe>] [--no-lock] [--assume-build <id>]\n"
    "                   [--strict-translations] <plugin folder>\n";

}  // namespace

int main() {
    int count = 0;
    struct LocalFreer {
        void operator()(wchar_t** p) const { LocalFree(p); }
    };
    // Splits the wide command line, so paths outside the ANSI code page survive. The strings share
    // one block with the pointer array, so a single LocalFree releases them all; on failure argv
    // is null, which each use below tests first.
    const std::unique_ptr<wchar_t*, LocalFreer> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> arguments;
    // Skips the program name and the subcommand: "trevn gen --lang c demo" passes on "--lang",
    // "c", "demo".
    for (int i = 2; argv && i < count; ++i) arguments.emplace_back(argv.get()[i]);
    if (argv && count >= 2 && std::wstring(argv.get()[1]) == L"gen") {
        const int code = trevn::tool::run_gen(arguments);
        if (code == 2) std::fputs(kUsage, stderr);
        return code;
    }
    if (argv && count >= 2 && std::wstring(argv.get()[1]) == L"check") {
        const int code = trevn::tool::run_check(arguments);
        // Bad arguments leave as exit code 2, as for gen; other results of run_check pass through
        // unchanged.
        if (code == trevn::tool::kBadArguments) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return code;
    }
    // Reached with no subcommand, an unknown one ("Gen" too, as case counts) or a failed split.
    std::fputs(kUsage, stderr);
    return 2;
}
