#pragma once
// The arm of a start-up benchmark start, read from TREVN_BENCHMARK.
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/benchmark_arm.h"

namespace trevn {

// "with:<plugin id>" or "without:<plugin id>", byte-wise and case-sensitive; none with the
// reason in `error` otherwise.
std::optional<BenchmarkArm> parse_benchmark_arm(std::string_view text, std::string& error);

// "with:" or "without:" followed by the plugin id.
std::string benchmark_arm_text(const BenchmarkArm& arm);

}  // namespace trevn
