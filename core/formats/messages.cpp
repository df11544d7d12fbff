/*
 * Builds player messages, renders them as text and turns them into one marked string and back. A
 * message is a tree: a coded node holds argument messages and a literal node holds plain text, so
 * rendering, encoding and decoding recurse over the arguments. Every template goes through one
 * scanner, which carries Korean particle state only when that language is asked for. Decoding
 * walks the string with one shared position and a depth limit.
 */
#include "core/formats/messages.h"

#include <optional>
#include <utility>

#include "core/base/korean_particles.h"
#include "core/formats/start_reasons.h"

namespace trevn::i18n {

Message literal_message(std::string text) {
    return Message{{}, std::move(text), {}};
}

// With an empty code the result counts as a literal without text, and its arguments are ignored.
Message coded_message(std::string code, std::vector<Message> args) {
    return Message{std::move(code), {}, std::move(args)};
}

Message coded_with_texts(std::string code, const std::vector<std::string>& texts) {
    Message message{std::move(code), {}, {}};
    message.args.reserve(texts.size());
    for (const std::string& text : texts) message.args.push_back(literal_message(text));
    return message;
}

namespace {

// Template text and arguments go out through `korean` when it is set, so that only the
// template's hedged particles are fitted and each argument is read once, as it stands.
std::string fill(std::string_view templ, std::span<const std::string_view> args,
                 KoreanEnding* korean) {
    std::string out;
    out.reserve(templ.size() + 32);
    std::size_t literal = 0;  // start of the template text not yet written
    const auto flush = [&](std::size_t end) {
        const std::string_view text = templ.substr(literal, end - literal);
        if (korean != nullptr) {
            append_korean_template(out, *korean, text);
        } else {
            out += text;
        }
    };
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '{' || i + 1 >= templ.size()) continue;
        const char next = templ[i + 1];
        if (next == '{') {
            flush(i + 1);  // the first brace stays, the second is dropped
            ++i;
            // In "a{{0}" the flush wrote "a{" and i is now 2, so copying goes on from 3 and "0}"
            // comes out as plain text, not as a placeholder.
            literal = i + 1;
            continue;
        }
        // Only one digit is read, so "{10}" is copied as it stands and a template can reach
        // arguments 0 to 9.
        if (next >= '0' && next <= '9' && i + 2 < templ.size() && templ[i + 2] == '}') {
            const std::size_t index = static_cast<std::size_t>(next - '0');
            // An index past the arguments leaves `literal` where it was, so with one argument
            // "{1}" stays visible in the output.
            if (index < args.size()) {
                flush(i);
                if (korean != nullptr) {
                    append_korean_argument(out, *korean, args[index]);
                } else {
                    out += args[index];
                }
                // For "{0}" at index 4, i moves to the closing brace at 6 and copying goes on from
                // 7. Braces inside the argument are not scanned.
                i += 2;
                literal = i + 1;
            }
        }
    }
    flush(templ.size());
    return out;
}

}  // namespace

std::string substitute(std::string_view templ, std::span<const std::string_view> args) {
    return fill(templ, args, nullptr);
}

std::string substitute(std::string_view templ, const std::vector<std::string>& args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    return substitute(templ, std::span<const std::string_view>(views));
}

std::string substitute_in(Language language, std::string_view templ,
                          std::span<const std::string_view> args) {
    if (language != Language::korean) return fill(templ, args, nullptr);
    // One state serves the whole call, because a particle in the template may depend on the
    // argument written just before it.
    KoreanEnding korean;
    return fill(templ, args, &korean);
}

std::string substitute_in(Language language, std::string_view templ,
                          const std::vector<std::string>& args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    return substitute_in(language, templ, std::span<const std::string_view>(views));
}

std::string render_english(const Message& message) {
    if (message.code.empty()) return message.text;
    std::vector<std::string> rendered;
    rendered.reserve(message.args.size());
    for (const Message& arg : message.args) rendered.push_back(render_english(arg));
    if (const std::optional<std::string_view> templ = reason_template(message.code)) {
        return substitute(*templ, rendered);
    }
    std::string out = message.code;
    for (const std::string& arg : rendered) {
        out += ' ';
        out += arg;
    }
    return out;
}

namespace {

// Code "a" with the literals "x" and "y" gives START a SEPARATOR x SEPARATOR y END.
void append_encoded(const Message& message, std::string& out) {
    if (message.code.empty()) {
        for (const char c : message.text) {
            // A marker byte left in a literal would be read as structure when the string is
            // decoded.
            if (c != kMessageStart && c != kMessageSeparator && c != kMessageEnd) out += c;
        }
        return;
    }
    out += kMessageStart;
    out += message.code;
    for (const Message& arg : message.args) {
        out += kMessageSeparator;
        append_encoded(arg, out);
    }
    out += kMessageEnd;
}

bool is_marker(char c) {
    return c == kMessageStart || c == kMessageSeparator || c == kMessageEnd;
}

// A coded message too deep to decode, from its START: its bytes up to its own END (nesting
// counted without recursion) as one literal.
Message deep_literal(std::string_view text, std::size_t& pos) {
    std::string flat;
    std::size_t open = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == kMessageStart) {
            // An inner START raises the count, so an inner END does not stop the scan. START a
            // SEPARATOR b END gives "ab".
            ++open;
        } else if (c == kMessageEnd && --open == 0) {
            // The break skips the loop's own step, so END is passed here and the caller sees what
            // follows it.
            ++pos;
            break;
        }
        if (!is_marker(c)) flat += c;
    }
    return literal_message(std::move(flat));
}

// Reads one message and leaves pos on the first byte it did not use, which is where the calling
// level looks for its next separator or END.
Message decode_at(std::string_view text, std::size_t& pos, int depth) {
    if (pos >= text.size()) return Message{};
    if (text[pos] != kMessageStart) {
        const std::size_t end = text.find_first_of("\x1F\x03", pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        Message literal = literal_message(std::string(text.substr(pos, stop - pos)));
        pos = stop;
        return literal;
    }
    // Literals were handled above, so only a coded message is flattened, first at depth 33; the
    // outermost message has depth 1.
    if (depth > kMaxMessageDepth) return deep_literal(text, pos);
    ++pos;
    const std::size_t end = text.find_first_of("\x1F\x03", pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    Message message = coded_message(std::string(text.substr(pos, stop - pos)));
    pos = stop;
    while (pos < text.size() && text[pos] == kMessageSeparator) {
        ++pos;
        message.args.push_back(decode_at(text, pos, depth + 1));
    }
    if (pos < text.size() && text[pos] == kMessageEnd) ++pos;
    return message;
}

}  // namespace

std::string encode_message(const Message& message) {
    std::string out;
    append_encoded(message, out);
    return out;
}

Message decode_message(std::string_view text) {
    std::size_t pos = 0;
    return decode_at(text, pos, 1);
}

}  // namespace trevn::i18n
