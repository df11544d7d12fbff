#include "net/texts.h"

#include <atomic>

namespace trevn::net {
namespace {

// Set at a program's start and read by its request workers.
std::atomic<Translate> g_translate{nullptr};

}  // namespace

void set_translation(Translate translate) {
    g_translate.store(translate, std::memory_order_release);
}

const char* translated(const char* english) {
    const Translate translate = g_translate.load(std::memory_order_acquire);
    if (translate == nullptr || english == nullptr) return english;
    const char* text = translate(english);
    return text != nullptr ? text : english;
}

}  // namespace trevn::net
