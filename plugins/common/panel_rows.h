#pragma once
// The rules of the overlay's panel service for titles and rows, for the service itself and
// the services that stand in for it (the test kit's fake panel, the panel stand-in of the
// in-game tests): what they refuse, and the copies they keep.
#include <cstdint>
#include <string>
#include <vector>

#include "trevn/trevn_overlay.h"

namespace trevn::kit {

// 0 for a title the service takes; 1 for null, empty or longer than 4096 bytes.
TrevnResult check_panel_title(const char* title) noexcept;

// One row as the service keeps it: the caller's texts copied.
struct StoredPanelRow {
    std::uint32_t kind = 0;
    std::string text;
    std::string value;
    bool has_value = false;
    std::uint64_t id = 0;
    std::uint32_t colour = 0;

    friend bool operator==(const StoredPanelRow&, const StoredPanelRow&) = default;
};

// The rows of a set_rows call, checked and copied: 0 with `out` replaced; 1 (out untouched)
// for more than 1024 rows, null rows with a count, a stride below 32, a kind outside 1-4, a
// missing text (but for a separator), a text or value above 4096 bytes, or a colour row with
// a stride below 36, a colour above 0xFFFFFF, or while `colours` is false (a service that
// draws none). Throws std::bad_alloc when memory runs out.
TrevnResult copy_panel_rows(const void* rows, std::uint32_t count, std::uint32_t stride,
                            bool colours, std::vector<StoredPanelRow>& out);

}  // namespace trevn::kit
