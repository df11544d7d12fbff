// A C++ plugin as a first build makes it: linked without -static, so that it imports MinGW's
// C++ runtime (libstdc++-6.dll), which no player's Windows or game folder holds.
#include <stdexcept>
#include <string>

extern "C" __declspec(dllexport) int trevn_plugin_load(const void* host, void* self) {
    try {
        const std::string greeting(host != nullptr && self != nullptr ? "Hello" : "");
        if (greeting.empty()) throw std::runtime_error("no host");
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}
