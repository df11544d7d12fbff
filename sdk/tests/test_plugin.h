#pragma once
// The test program's plugin class: its load() runs what the test put into on_load().
#include <functional>

#include "trevn/trevn.hpp"

namespace trevn::testing {

std::function<void(Host&)>& on_load();
// How many plugin objects were made.
int plugins_made();

}  // namespace trevn::testing
