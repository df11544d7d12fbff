#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace trevn::manager {

// The width of a UTF-8 text in pixels.
using TextWidth = std::function<float(std::string_view)>;

// The width in the current font.
float current_font_width(std::string_view text);

// The text as it fits into `max_width`: unchanged when it fits; else the longest copy made of
// its first and last UTF-16 units around "..." that fits, keeping at least 9 units; unchanged
// when the text has 8 units or fewer or no such copy fits.
std::string elide_middle(std::string_view text, float max_width,
                         const TextWidth& width = current_font_width);

// Texts shortened by elide_middle, kept per text with the width and font size they were made
// for: a list drawn every frame shortens each row once, and again only when its width or the
// font changes. Emptied by its owner when the texts it holds go.
class ElideCache {
public:
    const std::string& get(std::string_view text, float max_width, float font_size,
                           const TextWidth& width = current_font_width);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        float max_width = 0;
        float font_size = 0;
        std::string shown;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace trevn::manager
