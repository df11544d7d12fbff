/*
 * Tests the checks and the copying that stand between a plugin's raw panel rows and the stored
 * ones. The helper row() fills one row and Rows lays several out as bytes at a chosen stride,
 * which copy_panel_rows then reads. The tests cover the limits from both sides, that a refusal
 * leaves the old rows alone, and that accepted texts are copies.
 */
#include "plugins/common/panel_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace trevn::kit {
namespace {

TEST(PanelRows, Titles) {
    // The limit of 4096 bytes does not count the terminating NUL: 4096 characters pass and 4097
    // are refused.
    const std::string longest(4096, 't');
    const std::string too_long(4097, 't');
    EXPECT_EQ(check_panel_title("Script errors"), TREVN_OK);
    EXPECT_EQ(check_panel_title(longest.c_str()), TREVN_OK);
    EXPECT_EQ(check_panel_title(too_long.c_str()), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(check_panel_title(""), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(check_panel_title(nullptr), TREVN_ERROR_INVALID_ARGUMENT);
}

// Rows laid out at a stride of the caller's choice, as a plugin passes them.
struct Rows {
    std::vector<unsigned char> bytes;
    uint32_t stride;
    uint32_t count;

    // The size uses the parameter because `bytes` is declared before `stride` and so is
    // initialised first. The spare row at the end keeps the buffer non-empty without rows, and
    // leaves space behind the last row when the stride is shorter than the struct.
    Rows(std::vector<TrevnPanelRow> rows, uint32_t stride_bytes)
        : bytes(rows.size() * stride_bytes + sizeof(TrevnPanelRow)),
          stride(stride_bytes),
          count(static_cast<uint32_t>(rows.size())) {
        // Row i starts at i * stride, so at stride 36 the second row begins at byte 36, where a
        // TrevnPanelRow need not be aligned; hence the memcpy. Only the text pointers are copied,
        // so the strings must outlive the Rows.
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only the stride's bytes of each row belong to it.
            std::memcpy(bytes.data() + i * stride, &rows[i],
                        stride < sizeof rows[i] ? stride : sizeof rows[i]);
        }
    }
};

TrevnPanelRow row(uint32_t kind, const char* text, const char* value = nullptr,
                  uint32_t colour = 0) {
    TrevnPanelRow r{};
    r.kind = kind;
    r.text = text;
    r.value = value;
    // The same id in each row lets the tests see that it reaches the stored row.
    r.id = 7;
    r.colour = colour;
    return r;
}

// The accepted cases sit right at the limits and the refused ones one step past them: stride 32
// against 31, 4096 bytes against 4097, 1024 rows against 1025. A colour row needs a stride of 36,
// a colour of at most 0xFFFFFF and a service that has colours.
TEST(PanelRows, WhatTheServiceRefusesKeepsTheOldRows) {
    const std::string longest(4096, 'x');
    const std::string too_long(4097, 'x');
    struct Case {
        const char* what;
        std::vector<TrevnPanelRow> rows;
        uint32_t stride;
        bool colours;
        TrevnResult expected;
    };
    const std::vector<Case> cases = {
        {"a text row with a value", {row(1, "a", "b")}, 40, true, TREVN_OK},
        {"a separator needs no text", {row(3, nullptr)}, 32, true, TREVN_OK},
        {"a colour row at stride 36", {row(4, "c", nullptr, 0xFFFFFF)}, 36, true, TREVN_OK},
        {"texts of 4096 bytes", {row(2, longest.c_str(), longest.c_str())}, 40, true, TREVN_OK},
        {"stride 31", {row(1, "a")}, 31, true, TREVN_ERROR_INVALID_ARGUMENT},
        {"a colour row at stride 32",
         {row(4, "c", nullptr, 1)},
         32,
         true,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"colour 0x1000000",
         {row(4, "c", nullptr, 0x1000000)},
         40,
         true,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"a service without colours",
         {row(4, "c", nullptr, 1)},
         40,
         false,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"kind 0", {row(0, "a")}, 40, true, TREVN_ERROR_INVALID_ARGUMENT},
        {"kind 5", {row(5, "a")}, 40, true, TREVN_ERROR_INVALID_ARGUMENT},
        {"a button without text", {row(2, nullptr)}, 40, true, TREVN_ERROR_INVALID_ARGUMENT},
        {"a text of 4097 bytes",
         {row(1, too_long.c_str())},
         40,
         true,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"a value of 4097 bytes",
         {row(1, "a", too_long.c_str())},
         40,
         true,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"one bad row among good ones",
         {row(1, "a"), row(1, "b"), row(9, "c")},
         40,
         true,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"1024 rows", std::vector<TrevnPanelRow>(1024, row(1, "a")), 40, true, TREVN_OK},
        {"1025 rows", std::vector<TrevnPanelRow>(1025, row(1, "a")), 40, true,
         TREVN_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rows rows(c.rows, c.stride);
        // One old row is in place before the call, so that a refusal which cleared or partly
        // filled `out` would show. The case with one bad row after two good ones depends on this.
        std::vector<StoredPanelRow> out(1);
        out[0].text = "old";
        EXPECT_EQ(copy_panel_rows(rows.bytes.data(), rows.count, rows.stride, c.colours, out),
                  c.expected);
        if (c.expected == TREVN_OK) {
            ASSERT_EQ(out.size(), c.rows.size());
            EXPECT_EQ(out[0].kind, c.rows[0].kind);
            EXPECT_EQ(out[0].id, 7u);
        } else {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].text, "old");
        }
    }
}

TEST(PanelRows, CopiesTextsValuesAndColours) {
    std::string text = "Stockholm";
    const Rows rows({row(1, text.c_str(), "12"), row(4, "red", nullptr, 0xFF0000),
                     row(3, "ignored", "ignored")},
                    40);
    std::vector<StoredPanelRow> out;
    ASSERT_EQ(copy_panel_rows(rows.bytes.data(), rows.count, rows.stride, true, out), TREVN_OK);
    text = "changed";  // the caller's memory may change once the call returned
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].text, "Stockholm");
    EXPECT_TRUE(out[0].has_value);
    EXPECT_EQ(out[0].value, "12");
    EXPECT_FALSE(out[1].has_value);
    EXPECT_EQ(out[1].colour, 0xFF0000u);
    // A separator's text is dropped even when the plugin gives one.
    EXPECT_EQ(out[2].text, "");

    // No rows: null with a count of 0 empties the panel; with a count it is refused.
    EXPECT_EQ(copy_panel_rows(nullptr, 0, 32, true, out), TREVN_OK);
    EXPECT_TRUE(out.empty());
    // The stride is checked even when there are no rows to read.
    EXPECT_EQ(copy_panel_rows(nullptr, 0, 16, true, out), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(copy_panel_rows(nullptr, 1, 40, true, out), TREVN_ERROR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace trevn::kit
