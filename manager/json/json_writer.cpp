/*
 * Turns a JSON value into text by appending to one string, in a compact or an indented layout.
 * Scalars and empty containers are written the same way in both; other containers go to a helper
 * for the layout, which calls back for each element. The indented helper first tries to fit a
 * container of scalars on one line and otherwise gives each element its own line, one level
 * deeper.
 */
#include "manager/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace trevn::manager {
namespace {

// Counted in bytes, so a non-ASCII character counts more than once. At depth 2 the indent takes 4
// and leaves 76 for the container's text.
constexpr std::size_t kLineWidth = 80;

void write_number(std::string& out, const JsonValue& value) {
    if (value.integer) {
        out += std::to_string(value.int_value);
        return;
    }
    // JSON has no notation for infinity or NaN, so they become null and do not read back as
    // numbers.
    if (!std::isfinite(value.number)) {
        out += "null";
        return;
    }
    // std::to_chars without a format gives the shortest text that reads back to the same
    // double, in the C locale whatever the process's locale: checked with this toolchain
    // under Wine (0.5 gives 0.5, 1e21 gives 1e+21, 5e-324 and the largest double round-trip).
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.number);
    // to_chars writes no terminating NUL, so the end comes from result.ptr. The longest shortest
    // form of a double takes 24 characters, which the buffer holds.
    out.append(buffer, result.ptr);
}

void write_string(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

bool is_container(const JsonValue& value) {
    return value.kind == JsonKind::Array || value.kind == JsonKind::Object;
}

// Expects an array or an object. Empty containers count too, so [[]] is spread over three lines
// when indented.
bool holds_container(const JsonValue& value) {
    if (value.kind == JsonKind::Array) {
        for (const JsonValue& item : value.items) {
            if (is_container(item)) return true;
        }
        return false;
    }
    for (const JsonMember& member : value.members) {
        if (is_container(member.value)) return true;
    }
    return false;
}

void write_compact_container(std::string& out, const JsonValue& value) {
    if (value.kind == JsonKind::Array) {
        out += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0) out += ',';
            // The depth is irrelevant in compact form, so 0 is passed at each level.
            write_json(out, value.items[i], false, 0);
        }
        out += ']';
        return;
    }
    out += '{';
    for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out += ',';
        write_string(out, value.members[i].key);
        out += ':';
        write_json(out, value.members[i].value, false, 0);
    }
    out += '}';
}

// Elements here are no containers, so they write the same at any depth.
std::string one_line(const JsonValue& value) {
    std::string line;
    if (value.kind == JsonKind::Array) {
        line += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0) line += ", ";
            write_json(line, value.items[i], true, 0);
        }
        line += ']';
        return line;
    }
    line += "{ ";
    for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) line += ", ";
        write_string(line, value.members[i].key);
        line += ": ";
        write_json(line, value.members[i].value, true, 0);
    }
    line += " }";
    return line;
}

// The opening bracket goes where the text already stands, after the caller's indent or key.
// Elements are indented two spaces further than the closing bracket.
void write_indented_container(std::string& out, const JsonValue& value, int depth) {
    const std::size_t indent = depth > 0 ? 2 * static_cast<std::size_t>(depth) : 0;
    if (!holds_container(value)) {
        const std::string line = one_line(value);
        // The line is built in full before it is measured, and dropped if it is too long. A
        // member's key and a following comma are not part of the measure.
        if (line.size() + indent <= kLineWidth) {
            out += line;
            return;
        }
    }
    const bool array = value.kind == JsonKind::Array;
    const std::size_t count = array ? value.items.size() : value.members.size();
    out += array ? '[' : '{';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += '\n';
        out.append(indent + 2, ' ');
        if (array) {
            write_json(out, value.items[i], true, depth + 1);
        } else {
            write_string(out, value.members[i].key);
            out += ": ";
            write_json(out, value.members[i].value, true, depth + 1);
        }
    }
    out += '\n';
    out.append(indent, ' ');
    out += array ? ']' : '}';
}

}  // namespace

void write_json(std::string& out, const JsonValue& value, bool indented, int depth) {
    switch (value.kind) {
        case JsonKind::Null:
            out += "null";
            return;
        case JsonKind::Bool:
            out += value.boolean ? "true" : "false";
            return;
        case JsonKind::Number:
            write_number(out, value);
            return;
        case JsonKind::String:
            write_string(out, value.text);
            return;
        case JsonKind::Array:
        case JsonKind::Object:
            break;
    }
    const bool array = value.kind == JsonKind::Array;
    // Empty containers are settled before either layout; the one-line form would otherwise write
    // an empty object with two spaces between its braces.
    if (array ? value.items.empty() : value.members.empty()) {
        out += array ? "[]" : "{}";
    } else if (indented) {
        write_indented_container(out, value, depth);
    } else {
        write_compact_container(out, value);
    }
}

// The indented form ends with a line break, as a text file does; the compact form ends at the
// value's last byte.
std::string dump_json(const JsonValue& value, bool indented) {
    std::string out;
    write_json(out, value, indented, 0);
    if (indented) out += '\n';
    return out;
}

}  // namespace trevn::manager
