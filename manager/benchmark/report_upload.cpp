#include "manager/benchmark/report_upload.h"

#include "ui/i18n/texts.h"

namespace trevn::manager {

std::string no_readable_answer_text(std::uint32_t error) {
    // The host name is part of the text, so that a translation can place it.
    return i18n::format("no readable answer from reports.trevn.brinmoor.dev (error {0})",
                        {std::to_string(error)});
}

}  // namespace trevn::manager
