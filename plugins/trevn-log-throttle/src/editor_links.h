#pragma once
// Handing a script file to the modder: a vscode://file/ link that opens it at its line in
// Visual Studio Code (or whatever program the system has for such links), and its path and
// line on the clipboard (through the plugin kit).
#include <cstdint>
#include <string>
#include <string_view>

namespace log_throttle {

// "vscode://file/" and the path, '\' made '/', every byte but ASCII letters, digits and
// "-./:_" written as %XX; then ":" and the line when it is 1 or more.
std::string vscode_link(std::string_view path, std::int32_t line);
// The path, and ":" with the line when it is 1 or more.
std::string place_text(std::string_view path, std::int32_t line);

// The link handed to the shell's "open" in a single-threaded apartment, as the shell wants
// it; true when a program took it.
bool open_in_shell(const std::wstring& link);

}  // namespace log_throttle
