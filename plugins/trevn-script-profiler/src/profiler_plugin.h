#pragma once
// The plugin object: its load finds the owner classes, registers the crash note, subscribes to
// days, sessions and its settings, makes its panel and starts the control thread.
#include "trevn/trevn.hpp"

namespace script_profiler {

class ScriptProfiler : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};

// The at-exit end of a running span (DllMain at process detach): the CSV only, and nothing
// when another thread holds the state mutex.
void end_span_at_exit() noexcept;

}  // namespace script_profiler
