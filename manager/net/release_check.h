#pragma once
#include <string>
#include <string_view>

namespace trevn::net {

// The outcome of asking the code-hosting service for the latest release.
struct ReleaseCheck {
    bool found = false;
    std::string tag;
    std::string url;    // the release's page
    std::string error;  // empty on success
};

ReleaseCheck check_release(std::wstring_view user_agent);

// Whether a release tag (a leading 'v' dropped) names a higher version than `running`.
bool is_newer_release(std::string_view tag, std::string_view running);

}  // namespace trevn::net
