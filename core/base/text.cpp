/*
 * Small text helpers: conversion between UTF-16 and UTF-8, hexadecimal numbers, joined lists and
 * length-limited prefixes. Each conversion calls Windows twice, first to measure the result and
 * then to fill a string of exactly that size.
 */
#include "core/base/text.h"

#include <windows.h>

#include <cstdio>

namespace trevn {

std::string utf8_from_wide(std::wstring_view text) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminator is needed in the input or counted in the
    // size.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string hex_text(std::uint64_t value) {
    // The longest result is "0x", 16 digits and the terminator, 19 bytes in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[cut] exists because the text is longer than limit. For the bytes 61 C3 A9 and limit 2,
    // text[2] is a continuation byte, so cut drops to 1 and only "a" remains.
    std::size_t cut = limit;
    // The first byte left out must not continue a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace trevn
