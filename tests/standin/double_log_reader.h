#pragma once
// The loader's log read as it grows, however long: each read takes only what the log gained
// since the one before, a piece of fixed size at a time, and keeps of it only what the double
// asks about: whether the log holds each text it was given, whether the loader is done with
// this start's plugins, which plugins the loader's own lines name, and how many lines it has.
// Its memory does not grow with the log's length (of the lines it keeps only the names the
// loader's own lines give, a few for each plugin), and a text or a line that one read cuts off
// is read whole with the next. A log that is another file than the one read so far (the
// loader moves the previous start's log aside and makes a new one) or shorter than what was
// read is read afresh from its start.
//
// The watchdog reads the log on a thread that may run before the double's C runtime has
// started (double_watchdog.h): the reader keeps to system calls and the heap.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::standin {

class LogReader {
public:
    // A reader of the log at `path` that looks for `texts`.
    LogReader(std::wstring path, std::vector<std::string> texts);

    // Reads what the log gained since the last read. False when it cannot be opened now (there
    // is none yet): what was read before stays.
    bool read();

    // Whether the log holds `text`, one of the texts given, anywhere (across line ends too).
    bool holds(std::string_view text) const;
    // Whether the log shows the loader done with this start's plugins: its main phase over, or
    // a start-up that starts none.
    bool start_over() const;
    // Whether a line of the loader's own names `label` ("[trevn] <label>: ..."), `label` written
    // as the log writes it (one_line_text). A label that holds ": " is taken up to it: the
    // line itself cannot tell such a label from the text after it.
    bool names(std::string_view label) const;
    // The bytes read so far and the lines they end (CR LF).
    std::uint64_t size() const { return offset_; }
    std::uint64_t lines() const { return lines_; }

private:
    // Where the reader is in the line it reads: before the line's source, in the text of a
    // line of the loader's own before its first ": ", or anywhere else.
    enum class LineState { head, loader_text, rest };
    struct Identity {
        std::uint32_t volume = 0;
        std::uint64_t index = 0;
        bool operator==(const Identity&) const = default;
    };

    void start_afresh();
    void take(std::string_view piece);
    void take_texts(std::string_view piece);
    void take_line_byte(char c);

    std::wstring path_;
    std::vector<std::string> texts_;  // the texts given, then the ends of the loader's start
    std::vector<bool> found_;
    std::size_t given_ = 0;  // how many of texts_ were given
    std::size_t longest_ = 0;
    std::vector<char> piece_;

    Identity identity_;
    bool read_any_ = false;
    std::uint64_t offset_ = 0;
    std::uint64_t lines_ = 0;
    char last_ = 0;
    std::string overlap_;  // the last bytes read, one fewer than the longest text
    LineState state_ = LineState::head;
    std::string line_;           // the line's beginning, while the state needs it
    std::size_t source_at_ = 0;  // where the line's source begins; 0 while not yet known
    std::size_t text_at_ = 0;    // where the text of a line of the loader's own begins
    // What the loader's lines name before their first ": ", those with a blank (a label has one)
    std::set<std::string, std::less<>> named_;
};

}  // namespace trevn::standin
