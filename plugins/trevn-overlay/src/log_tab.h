#pragma once
// The panel's Log tab: the end of trevn.log, read again while it follows the log. Render
// thread, inside the panel window.
#include <cstdint>

namespace overlay {

void draw_log_tab();
// With the time given, for the tests.
void draw_log_tab_at(std::uint64_t now);

}  // namespace overlay
