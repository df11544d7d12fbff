#include "tests/standin/double_log_reader.h"

#include <windows.h>

#include <algorithm>

#include "core/base/unique_handle.h"

namespace trevn::standin {
namespace {

// The status line ends the main phase on every build, known or not; the next two end a main
// phase that never finishes; the rest end a start-up that starts none (disabled, an unreadable
// trevn.toml or game header, no entry hook), which the game need not wait for.
constexpr const char* kStartEnds[] = {
    "[trevn] status: ",  "main phase aborted", "main-phase thread",
    "no plugins loaded", "startup aborted",    "could not hook the game entry",
};

// How much a read takes at a time.
constexpr std::size_t kPiece = 64 * 1024;

// A line of the log: "[%9.1f ms] ", the five-letter level word and a blank, "[<source>] ",
// the text. The time column (after the byte-order mark on the first line) ends within this
// many bytes on any line the loader writes.
constexpr std::size_t kLongestTimeColumn = 32;
constexpr std::size_t kLevelWidth = 6;
constexpr std::string_view kLoaderSource = "[trevn] ";

}  // namespace

LogReader::LogReader(std::wstring path, std::vector<std::string> texts)
    : path_(std::move(path)), texts_(std::move(texts)), given_(texts_.size()), piece_(kPiece) {
    for (const char* end : kStartEnds) texts_.emplace_back(end);
    for (const std::string& text : texts_) longest_ = std::max(longest_, text.size());
    found_.assign(texts_.size(), false);
}

bool LogReader::read() {
    const UniqueHandle file(CreateFileW(path_.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return false;
    const Identity identity{info.dwVolumeSerialNumber,
                            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (read_any_ && (identity != identity_ || size < offset_)) start_afresh();
    read_any_ = true;
    identity_ = identity;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset_);
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return true;
    // Up to the size it has now: a log that grows while it is read is read on at the next read.
    while (offset_ < size) {
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(kPiece, size - offset_));
        DWORD got = 0;
        if (!ReadFile(file.get(), piece_.data(), want, &got, nullptr) || got == 0) break;
        take(std::string_view(piece_.data(), got));
        offset_ += got;
    }
    return true;
}

bool LogReader::holds(std::string_view text) const {
    for (std::size_t i = 0; i < given_; ++i) {
        if (texts_[i] == text) return found_[i];
    }
    return false;
}

bool LogReader::start_over() const {
    for (std::size_t i = given_; i < texts_.size(); ++i) {
        if (found_[i]) return true;
    }
    return false;
}

bool LogReader::names(std::string_view label) const {
    return named_.find(label.substr(0, label.find(": "))) != named_.end();
}

void LogReader::start_afresh() {
    found_.assign(texts_.size(), false);
    offset_ = 0;
    lines_ = 0;
    last_ = 0;
    overlap_.clear();
    state_ = LineState::head;
    line_.clear();
    source_at_ = 0;
    named_.clear();
}

void LogReader::take(std::string_view piece) {
    take_texts(piece);
    for (const char c : piece) {
        if (c == '\n') {
            if (last_ == '\r') ++lines_;
            state_ = LineState::head;
            line_.clear();
            source_at_ = 0;
        } else {
            take_line_byte(c);
        }
        last_ = c;
    }
}

// Each text is looked for in what was read before its last bytes and this piece together, so
// that a text the two reads cut in two is found.
void LogReader::take_texts(std::string_view piece) {
    std::string window = overlap_;
    window.append(piece);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (!found_[i] && window.find(texts_[i]) != std::string::npos) found_[i] = true;
    }
    const std::size_t keep = std::min(window.size(), longest_ - 1);
    overlap_.assign(window, window.size() - keep, keep);
}

// Keeps a line's beginning only while it may be one of the loader's own whose text has not
// reached its first ": ": what comes before it is what the line names.
void LogReader::take_line_byte(char c) {
    switch (state_) {
        case LineState::head:
            line_ += c;
            if (source_at_ == 0) {
                if (line_.ends_with(" ms] ")) {
                    source_at_ = line_.size() + kLevelWidth;
                } else if (line_.size() > kLongestTimeColumn) {
                    state_ = LineState::rest;
                    line_.clear();
                }
            } else if (line_.size() == source_at_ + kLoaderSource.size()) {
                if (line_.compare(source_at_, kLoaderSource.size(), kLoaderSource) == 0) {
                    state_ = LineState::loader_text;
                    text_at_ = line_.size();
                } else {
                    state_ = LineState::rest;
                    line_.clear();
                }
            }
            break;
        case LineState::loader_text:
            line_ += c;
            if (c == ' ' && line_[line_.size() - 2] == ':' && line_.size() - 2 >= text_at_) {
                std::string named = line_.substr(text_at_, line_.size() - 2 - text_at_);
                // A plugin's label, "<id> <version>", holds a blank; most other names do not.
                if (named.find(' ') != std::string::npos) named_.insert(std::move(named));
                state_ = LineState::rest;
                line_.clear();
            }
            break;
        case LineState::rest:
            break;
    }
}

}  // namespace trevn::standin
