#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace trevn::net {

// The service's hosts and the project's releases page.
inline constexpr const wchar_t* kApiHost = L"api.github.com";
inline constexpr std::string_view kReleasesPage = "https://github.com/brinmoor/trevn/releases/";

// A release found: its tag as the service gives it, and the link to its page (under the
// project's releases page).
struct Release {
    std::string tag;
    std::string page;
};

// The outcome of one release check: the release, or the error in the player's language and
// in English.
struct ReleaseCheck {
    std::optional<Release> release;
    std::string error;
    std::string error_english;
};

// Asks the service for the project's latest release. Blocks the calling worker.
ReleaseCheck check_release(std::wstring_view user_agent);

// Reads the service's reply: a JSON object with a non-empty "tag_name" and an "html_url" on
// the project's releases page; none for anything else.
std::optional<Release> parse_release(std::string_view text);

// Whether a release tag (a leading lower-case 'v' dropped) names a later version than
// `running`; false when either is not a version.
bool is_newer_release(std::string_view tag, std::string_view running);

}  // namespace trevn::net
