#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/messages.h"

namespace trevn {

// The message that names the plugins a crash involved, from a crash report's level word,
// its plugin ids (the principal one first) and its English summary. A coded message comes
// back only when it reproduces the summary exactly (or the summary is empty); otherwise
// the summary itself, as a literal.
i18n::Message crash_attribution_message(std::string_view level,
                                        const std::vector<std::string>& plugins,
                                        std::string_view report_text);

}  // namespace trevn
