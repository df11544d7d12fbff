#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/language.h"

namespace trevn::i18n {

// A text for the player about a plugin: a start-reason id with argument messages, or a
// literal text. It stays structured until it is shown, so the log gets English while the
// overlay and the manager render it in the player's language.
struct Message {
    std::string code;           // a start-reason id; empty for a literal message
    std::string text;           // the literal text; used only when `code` is empty
    std::vector<Message> args;  // used only when `code` is not empty

    // Empty when it has neither a code nor a literal text.
    bool empty() const { return code.empty() && text.empty(); }

    friend bool operator==(const Message&, const Message&) = default;
};

// A literal message holding `text`.
Message literal_message(std::string text);
// A coded message: the reason `code` with argument messages.
Message coded_message(std::string code, std::vector<Message> args = {});
// A coded message whose arguments are plain values, each made a literal message.
Message coded_with_texts(std::string code, const std::vector<std::string>& texts);

// The English text of a message: arguments rendered first, then filled into the reason's
// template; a code outside the table gives the code followed by " " and each argument.
std::string render_english(const Message& message);

// Fills a template: "{{" gives "{", "{d}" with a digit d below the argument count gives
// argument d, and every other character (also "}") is copied unchanged.
std::string substitute(std::string_view templ, std::span<const std::string_view> args);
std::string substitute(std::string_view templ, const std::vector<std::string>& args);
// The same in a language: in Korean the template's hedged particles ("{0}을(를)") take the
// form their word needs; the arguments are copied as they stand.
std::string substitute_in(Language language, std::string_view templ,
                          std::span<const std::string_view> args);
std::string substitute_in(Language language, std::string_view templ,
                          const std::vector<std::string>& args);

// Marker bytes of the one-string form of a message.
inline constexpr char kMessageStart = '\x02';
inline constexpr char kMessageSeparator = '\x1F';
inline constexpr char kMessageEnd = '\x03';

// The one-string form in which a message crosses the plugin interface: a coded message is
// START code { SEPARATOR argument } END, each argument in this same form; a literal is
// its text with every marker byte dropped.
std::string encode_message(const Message& message);

// Coded messages nested deeper than this inside one string are not decoded further.
inline constexpr int kMaxMessageDepth = 32;

// The message a one-string form holds, read from its first byte; bytes after the first whole
// message are ignored. Never fails: a missing END still gives the message read so far, a
// text without markers a literal. A coded message nested deeper than kMaxMessageDepth
// becomes a literal of its bytes without the marker bytes, so a corrupt string cannot run
// the reader's stack out.
Message decode_message(std::string_view text);

}  // namespace trevn::i18n
