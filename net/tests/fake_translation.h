#pragma once
// A lookup of a few of the network library's texts in a made-up language, set as a program
// sets its own, so that the tests see which texts go through the lookup.
#include <map>
#include <string_view>

namespace trevn::net::testing {

inline const char* fake_translation(const char* english) {
    static const std::map<std::string_view, const char*> table = {
        {"{0} answered {1}", "{0} hat {1} geantwortet"},
        {"GitHub's reply is not a release of Trevn", "Die Antwort von GitHub ist kein Release"},
    };
    const auto found = table.find(english);
    return found != table.end() ? found->second : english;
}

}  // namespace trevn::net::testing
