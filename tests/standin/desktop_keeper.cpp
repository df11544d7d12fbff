// Keeps Wine's desktop in use for a whole test run. Wine closes a desktop a moment after the
// last program using it ends, and the next program that needs one starts it again in a new
// explorer.exe, which costs that program a second, and a program that meets the desktop while
// it closes can hang. Started once before the tests, it ends with the run's wineserver.
#include <windows.h>

int main() {
    // A window of its own makes this process one of the desktop's users for as long as it runs.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (GetDesktopWindow() == nullptr || window == nullptr) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
