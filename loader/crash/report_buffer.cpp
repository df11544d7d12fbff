/*
 * Formats text and numbers into a caller's fixed buffer with a small printf of its own.
 * append_format lets format_piece walk the format, gather flags, width and precision in a Spec and
 * turn each argument into characters of a Piece, with put_field doing the padding. The finished
 * Piece then goes through the raw append, the one function here that writes into a ReportBuffer.
 * That function keeps length within capacity, so callers need no check for a full buffer.
 * append_json_string uses the same calls to escape a text byte by byte.
 */
#include "loader/crash/report_buffer.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace trevn {
namespace {

// One piece being formatted: at most kPieceCapacity - 1 bytes, the rest dropped.
struct Piece {
    char data[kPieceCapacity];
    size_t length = 0;

    void put(char c) {
        // No terminator is written, so length alone marks the end of the data.
        if (length < kPieceCapacity - 1) data[length++] = c;
    }
    void put(const char* text, size_t size) {
        for (size_t i = 0; i < size; ++i) put(text[i]);
    }
};

struct Spec {
    bool left = false;
    bool zero = false;
    size_t width = 0;
    // -1 means that no precision was given, which is not the same as ".0": put_fixed then takes 6
    // digits and "%s" the whole text.
    int precision = -1;
};

// The field with its padding: blanks on the left or right, or zeros after a sign.
void put_field(Piece& piece, const Spec& spec, const char* text, size_t size) {
    // Compared before subtracting, because the unsigned difference would wrap for a text wider
    // than its field.
    const size_t pad = spec.width > size ? spec.width - size : 0;
    // Checked before zero, so "-" wins when a format has both flags.
    if (spec.left) {
        piece.put(text, size);
        for (size_t i = 0; i < pad; ++i) piece.put(' ');
        return;
    }
    // The sign has to come before the zeros: "-42" in a width of 5 has a pad of 2 and becomes
    // "-0042", not "00-42".
    if (spec.zero) {
        size_t sign = size > 0 && text[0] == '-' ? 1 : 0;
        piece.put(text, sign);
        for (size_t i = 0; i < pad; ++i) piece.put('0');
        piece.put(text + sign, size - sign);
        return;
    }
    for (size_t i = 0; i < pad; ++i) piece.put(' ');
    piece.put(text, size);
}

// Digits of a value, written backwards from the end of `out`; answers their start.
char* digits(uint64_t value, unsigned base, char* end) {
    const char* const kDigits = "0123456789ABCDEF";
    char* at = end;
    // The body runs once even for 0, which gives "0" rather than an empty text.
    do {
        *--at = kDigits[value % base];
        value /= base;
    } while (value != 0);
    return at;
}

void put_integer(Piece& piece, const Spec& spec, uint64_t magnitude, bool negative, unsigned base) {
    // Enough for the 20 decimal digits of the largest 64-bit value and a sign before them.
    char text[24];
    char* end = text + sizeof text;
    char* start = digits(magnitude, base, end);
    // The sign becomes part of the text, where put_field looks for it when it pads with zeros.
    if (negative) *--start = '-';
    put_field(piece, spec, start, static_cast<size_t>(end - start));
}

// "%.Nf" of a double, rounded to nearest with ties to even like the runtime's printf.
void put_fixed(Piece& piece, const Spec& spec, double value) {
    char text[48];
    size_t size = 0;
    if (std::isnan(value)) {
        std::memcpy(text, "nan", size = 3);
    } else if (std::isinf(value)) {
        if (value < 0) text[size++] = '-';
        std::memcpy(text + size, "inf", 3);
        size += 3;
    } else {
        // Without a precision there are 6 decimals as in printf, and more than 9 are cut to 9,
        // which bounds both the scale and the text.
        const int precision = spec.precision < 0 ? 6 : (spec.precision > 9 ? 9 : spec.precision);
        double scale = 1;
        for (int i = 0; i < precision; ++i) scale *= 10;
        const bool negative = std::signbit(value);
        double magnitude = std::fabs(value);
        // Beyond 2^63 units the digits would not be exact anyway; such a value is no time.
        if (magnitude * scale >= 9.2e18) magnitude = 9.2e18 / scale;
        double units = std::floor(magnitude * scale);
        // The exact product's distance from the midpoint: fma rounds only once, so its sign is
        // right even where the rounded product lands on the midpoint itself (0.05 * 10).
        const double beyond_half = std::fma(magnitude, scale, -(units + 0.5));
        // Above the midpoint rounds up, and an exact tie goes up only from an odd number: with no
        // decimals 2.5 has units 2 and stays 2, while 3.5 has units 3 and becomes 4.
        if (beyond_half > 0 || (beyond_half == 0 && std::fmod(units, 2) != 0)) units += 1;
        const auto whole = static_cast<uint64_t>(units);
        uint64_t divisor = 1;
        // The scale again as an integer, to split the units exactly: 3.0625 with two decimals
        // gives 306 units, so 306 / 100 = 3 before the point and 306 % 100 = 6 after it.
        for (int i = 0; i < precision; ++i) divisor *= 10;
        char number[24];
        char* end = number + sizeof number;
        char* start = digits(whole / divisor, 10, end);
        if (negative) text[size++] = '-';
        std::memcpy(text + size, start, static_cast<size_t>(end - start));
        size += static_cast<size_t>(end - start);
        if (precision > 0) {
            text[size++] = '.';
            uint64_t fraction = whole % divisor;
            // Filled from the right over the full precision, so that leading zeros stay: the
            // fraction 6 becomes "06" and the number "3.06".
            for (int i = precision - 1; i >= 0; --i) {
                text[size + static_cast<size_t>(i)] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            size += static_cast<size_t>(precision);
        }
    }
    put_field(piece, spec, text, size);
}

// Each conversion must take an argument of exactly the type its length and letter name, since a
// wrong va_arg would shift all the arguments after it.
void format_piece(Piece& piece, const char* format, va_list args) {
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            piece.put(*at);
            continue;
        }
        ++at;
        if (*at == '%') {
            piece.put('%');
            continue;
        }
        Spec spec;
        // Zeros here are flags, not digits of the width: "%08lX" sets zero and then reads a width
        // of 8.
        for (;; ++at) {
            if (*at == '-')
                spec.left = true;
            else if (*at == '0')
                spec.zero = true;
            else
                break;
        }
        while (*at >= '0' && *at <= '9')
            spec.width = spec.width * 10 + static_cast<size_t>(*at++ - '0');
        if (*at == '.') {
            spec.precision = 0;
            for (++at; *at >= '0' && *at <= '9'; ++at)
                spec.precision = spec.precision * 10 + (*at - '0');
        }
        int longs = 0;
        bool size_t_length = false;
        for (;; ++at) {
            if (*at == 'l')
                ++longs;
            else if (*at == 'z')
                size_t_length = true;
            else
                break;
        }
        // A format that ends inside a conversion has the terminator here and takes the default
        // branch, which returns before the loop could step past the end.
        switch (*at) {
            case 'd': {
                int64_t value = 0;
                if (size_t_length)
                    value = va_arg(args, ptrdiff_t);
                else if (longs >= 2)
                    value = va_arg(args, long long);
                else if (longs == 1)
                    value = va_arg(args, long);
                else
                    value = va_arg(args, int);
                // Negated as unsigned, because the most negative int64_t has no positive
                // counterpart and negating it as signed would overflow.
                const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value)
                                                     : static_cast<uint64_t>(value);
                put_integer(piece, spec, magnitude, value < 0, 10);
                break;
            }
            case 'u':
            case 'X': {
                uint64_t value = 0;
                if (size_t_length)
                    value = va_arg(args, size_t);
                else if (longs >= 2)
                    value = va_arg(args, unsigned long long);
                else if (longs == 1)
                    value = va_arg(args, unsigned long);
                else
                    value = va_arg(args, unsigned);
                put_integer(piece, spec, value, false, *at == 'u' ? 10 : 16);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                // The whole text is measured before the precision cuts it, so it must be
                // NUL-terminated even for a form like "%.8s".
                size_t size = std::strlen(text);
                if (spec.precision >= 0 && size > static_cast<size_t>(spec.precision))
                    size = static_cast<size_t>(spec.precision);
                put_field(piece, spec, text, size);
                break;
            }
            case 'f':
                put_fixed(piece, spec, va_arg(args, double));
                break;
            default:
                // Not one of the conversions above: the format is the caller's fault, and the
                // rest of it cannot be read safely.
                return;
        }
    }
}

}  // namespace

void append(ReportBuffer& buffer, const char* bytes, size_t size) {
    // A full buffer returns here, which also keeps the subtraction below from wrapping.
    if (buffer.length >= buffer.capacity) return;
    const size_t room = buffer.capacity - buffer.length;
    if (size > room) size = room;
    std::memcpy(buffer.data + buffer.length, bytes, size);
    buffer.length += size;
}

void append(ReportBuffer& buffer, const char* text) {
    if (text != nullptr) append(buffer, text, std::strlen(text));
}

void append_format(ReportBuffer& buffer, const char* format, ...) {
    // Formatted here first and copied as a whole, so the Piece's limit applies to each call and
    // not to the report.
    Piece piece;
    va_list args;
    va_start(args, format);
    format_piece(piece, format, args);
    va_end(args);
    append(buffer, piece.data, piece.length);
}

void append_json_string(ReportBuffer& buffer, const char* text, size_t size) {
    append(buffer, "\"", 1);
    for (size_t i = 0; i < size; ++i) {
        // As a plain char, a UTF-8 byte of 0x80 or more could be negative and would pass the test
        // for control bytes below.
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\t':
                append(buffer, "\\t", 2);
                break;
            case '\n':
                append(buffer, "\\n", 2);
                break;
            case '\r':
                append(buffer, "\\r", 2);
                break;
            case '"':
                append(buffer, "\\\"", 2);
                break;
            case '\\':
                append(buffer, "\\\\", 2);
                break;
            default:
                if (byte < 0x20) {
                    append_format(buffer, "\\u%04X", static_cast<unsigned>(byte));
                } else {
                    append(buffer, text + i, 1);
                }
        }
    }
    append(buffer, "\"", 1);
}

void append_json_string(ReportBuffer& buffer, const char* text) {
    // Null becomes the empty JSON string "", so a field's value is still valid JSON.
    append_json_string(buffer, text, text == nullptr ? 0 : std::strlen(text));
}

}  // namespace trevn
