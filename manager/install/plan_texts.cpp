/*
 * Builds two small texts for install plans: a list joined for the UI language and today's date.
 */
#include "manager/install/plan_texts.h"

#include <windows.h>

#include <cstdio>

#include "ui/i18n/texts.h"

namespace trevn::manager {

std::string join_comma(const std::vector<std::string>& texts) {
    return i18n::joined_list(texts);
}

std::string today_text() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    // Zero padding makes the dates sort as text in calendar order.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(now.wYear),
                  static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay));
    return text;
}

}  // namespace trevn::manager
