/*
 * Checks the titles and rows handed to a panel service and copies the rows into strings of its
 * own. Each row is first read into a local record, then checked, and only then copied. The
 * caller's list is replaced after the last row has passed, so a refused call changes nothing.
 */
#include "plugins/common/panel_rows.h"

#include <cstring>

namespace trevn::kit {
namespace {

// The length of a text the service may take, or -1 when it is longer than the limit.
long long limited_length(const char* text) {
    // Looks at most one byte past the limit, so an overlong text is refused without being read to
    // its end.
    const size_t length = strnlen(text, TREVN_PANEL_MAX_TEXT + 1);
    return length > TREVN_PANEL_MAX_TEXT ? -1 : static_cast<long long>(length);
}

bool row_valid(const TrevnPanelRow& row, std::uint32_t stride, bool colours) {
    if (row.kind < TREVN_PANEL_ROW_TEXT || row.kind > TREVN_PANEL_ROW_COLOUR) return false;
    // A separator passes before its text is looked at, so its text may be null.
    if (row.kind == TREVN_PANEL_ROW_SEPARATOR) return true;
    if (row.text == nullptr || limited_length(row.text) < 0) return false;
    if (row.value != nullptr && limited_length(row.value) < 0) return false;
    if (row.kind == TREVN_PANEL_ROW_COLOUR) {
        // A short stride leaves the colour at 0, which the range test alone would accept.
        return colours && stride >= TREVN_PANEL_COLOUR_STRIDE &&
               row.colour <= TREVN_PANEL_MAX_COLOUR;
    }
    return true;
}

// The row at `at`, with the colour field only when the stride covers it.
TrevnPanelRow row_at(const unsigned char* at, std::uint32_t stride) {
    TrevnPanelRow row{};
    // Copying bytes asks no alignment of the caller's rows. A stride larger than this record is
    // allowed: the bytes beyond it are ignored.
    std::memcpy(&row, at, stride < sizeof row ? stride : sizeof row);
    return row;
}

}  // namespace

TrevnResult check_panel_title(const char* title) noexcept {
    if (title == nullptr || title[0] == '\0' || limited_length(title) < 0) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    return TREVN_OK;
}

TrevnResult copy_panel_rows(const void* rows, std::uint32_t count, std::uint32_t stride,
                            bool colours, std::vector<StoredPanelRow>& out) {
    if (count > TREVN_PANEL_MAX_ROWS || (rows == nullptr && count != 0) ||
        stride < TREVN_PANEL_MIN_STRIDE) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    const auto* bytes = static_cast<const unsigned char*>(rows);
    std::vector<StoredPanelRow> copies;
    copies.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The offset is computed in size_t, so a large stride does not wrap at 32 bits in a 64-bit
        // build.
        const TrevnPanelRow row = row_at(bytes + static_cast<size_t>(i) * stride, stride);
        if (!row_valid(row, stride, colours)) return TREVN_ERROR_INVALID_ARGUMENT;
        StoredPanelRow& copy = copies.emplace_back();
        copy.kind = row.kind;
        copy.id = row.id;
        // A separator keeps only its kind and id; a text or value it came with is neither checked
        // nor copied.
        if (row.kind == TREVN_PANEL_ROW_SEPARATOR) continue;
        copy.text = row.text;
        copy.has_value = row.value != nullptr;
        if (copy.has_value) copy.value = row.value;
        if (row.kind == TREVN_PANEL_ROW_COLOUR) copy.colour = row.colour;
    }
    out = std::move(copies);
    return TREVN_OK;
}

}  // namespace trevn::kit
