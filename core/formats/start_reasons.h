#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace trevn {

// One entry of the start-reason table: a reason id and its English template, which refers
// to its arguments as {0} to {9}. The overlay and the manager translate a coded message by
// looking its English template up here, so a template changed here must change in their
// translation tables too.
struct StartReason {
    std::string_view id;
    std::string_view english;
};

namespace i18n {

// The 55 reason and message ids with their English templates, in table order. Constant
// data: it exists before any code of the program runs and never changes.
std::span<const StartReason> message_catalog();

// The English template of `id` (compared whole, byte for byte), or nothing.
std::optional<std::string_view> reason_template(std::string_view id);

}  // namespace i18n
}  // namespace trevn
