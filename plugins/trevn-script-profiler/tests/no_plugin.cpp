// The logic's tests link the SDK for its hook objects but load no plugin.
#include "trevn/trevn.hpp"

trevn::Plugin* trevn::create_plugin() {
    return nullptr;
}
