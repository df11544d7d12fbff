#pragma once
// The rows of the profiler's window: whether a span runs, the buttons, and the longest
// triggers, scripted triggers and effects of the last measurement with their owners.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plugins/common/plugin_texts.h"
#include "profile_report.h"

namespace script_profiler {

enum ButtonId : std::uint64_t { kStartButton = 1, kStopButton = 2, kMeasureButton = 3 };

struct ViewState {
    bool measuring = false;
    std::uint32_t days_counted = 0;
    std::uint32_t day_limit = 0;
    std::int64_t days_setting = 30;
    double seconds = 0;  // since the span started; 0 when none runs
    bool in_session = false;
    bool multiplayer = false;  // only while in session
    std::string csv_path_text;
    bool write_failed = false;
    std::int64_t rows_setting = 20;
};

enum class RowKind : std::uint32_t { text = 1, button = 2, separator = 3 };

struct WindowRow {
    RowKind kind = RowKind::text;
    std::string label;
    std::string value;
    bool has_value = false;
    std::uint64_t id = 0;
};

// The built-in table of the window's texts (English and the eight languages).
std::span<const trevn::i18n::PluginTextRow> window_texts();

std::vector<WindowRow> window_rows(const ViewState& view, const Report* last_report, int language);

// Milliseconds as "1.50 s", "12.0 ms", "1.50 ms", "50 µs", "5.00 µs", with the decimal
// separator of the language column ("1,50 s" in French).
std::string duration_text(double milliseconds, int language = 0);
// Decimal digits in groups of three from the right, a blank between groups.
std::string grouped_count(std::uint64_t count);

}  // namespace script_profiler
