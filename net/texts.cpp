#include "net/texts.h"

#include <atomic>

#include "core/formats/messages.h"

namespace trevn::net {
namespace {

// Set at a program's start and read by its request workers.
std::atomic<Translate> g_translate{nullptr};
std::atomic<LanguageNow> g_language{nullptr};

}  // namespace

void set_translation(Translate translate, LanguageNow language) {
    // The language first: a reader that sees the new lookup also sees its language.
    g_language.store(translate != nullptr ? language : nullptr, std::memory_order_release);
    g_translate.store(translate, std::memory_order_release);
}

const char* translated(const char* english) {
    const Translate translate = g_translate.load(std::memory_order_acquire);
    if (translate == nullptr || english == nullptr) return english;
    const char* text = translate(english);
    return text != nullptr ? text : english;
}

std::string translated_filled(const char* english, const std::vector<std::string>& args) {
    const LanguageNow language = g_language.load(std::memory_order_acquire);
    const i18n::Language in = language != nullptr ? language() : i18n::Language::english;
    return i18n::substitute_in(in, translated(english), args);
}

}  // namespace trevn::net
