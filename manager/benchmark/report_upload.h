#pragma once
#include <cstdint>
#include <string>

namespace trevn::manager {

// The benchmark report server.
inline constexpr const char kReportServerHost[] = "reports.trevn.brinmoor.dev";

// The upload's error text when the server's answer could not be read, translated, with the
// Windows error number.
std::string no_readable_answer_text(std::uint32_t error);

}  // namespace trevn::manager
