#include "manager/app/wrapped_lines.h"

#include <algorithm>
#include <cfloat>

#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// More than a few lines of any font at any width hold: a row never breaks a whole damaged
// report's summary.
constexpr std::size_t kLooked = 2048;

std::string_view without_trailing_blanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The first line of the text broken at the width.
std::string_view first_line(std::string_view text, float width, ImFont* font, float size) {
    const std::vector<std::size_t> starts = ui::line_starts(text, width, font, size);
    return without_trailing_blanks(text.substr(0, starts.size() > 1 ? starts[1] : text.size()));
}

}  // namespace

std::vector<std::string> wrapped_lines(std::string_view text, float width, ImFont* font, float size,
                                       std::size_t most) {
    most = std::max<std::size_t>(most, 1);
    bool more = false;
    if (text.size() > kLooked) {
        std::size_t end = kLooked;
        // Not inside a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
        more = true;
    }
    const std::vector<std::size_t> starts = ui::line_starts(text, width, font, size);
    const std::size_t shown = std::min(starts.size(), most);
    more = more || starts.size() > most;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        lines.emplace_back(without_trailing_blanks(text.substr(starts[i], end - starts[i])));
    }
    if (more) {
        // The last line again, broken where "…" still fits after it.
        const float ellipsis = font->CalcTextSizeA(size, FLT_MAX, 0.0f, kEllipsis.data(),
                                                   kEllipsis.data() + kEllipsis.size())
                                   .x;
        lines.back() = std::string(first_line(text.substr(starts[shown - 1]),
                                              std::max(width - ellipsis, 1.0f), font, size)) +
                       std::string(kEllipsis);
    }
    return lines;
}

}  // namespace trevn::manager
