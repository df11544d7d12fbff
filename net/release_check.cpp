/*
 * Fetches the latest release as JSON, reduces it to a tag and a page link, and decides whether a
 * tag is later than the running version. check_release hands the body from http_get to
 * parse_release, which lets a link through only if acceptable_page agrees. A failure at either
 * step leaves the release empty and the error texts set. is_newer_release is separate: it works on
 * two version texts and fetches nothing.
 */
#include "net/release_check.h"

#include "core/formats/version.h"
#include "core/plan/json_scanner.h"
#include "net/http_get.h"
#include "net/texts.h"

namespace trevn::net {
namespace {

constexpr const wchar_t* kLatestPath = L"/repos/brinmoor/trevn/releases/latest";
constexpr const wchar_t* kHeaders =
    L"Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28\r\n";
constexpr std::uint64_t kMaxReply = 1048576;
constexpr const char* kNotARelease = text_key("GitHub's reply is not a release of Trevn");

// A link the manager may open as the release's page: below the project's releases page, with
// no byte that could end or disguise it, and no piece that climbs out of it.
bool acceptable_page(std::string_view link) {
    if (!link.starts_with(kReleasesPage)) return false;
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is refused because an escaped dot such as "%2e" would otherwise pass the comparison
        // with ".." below.
        if (byte <= 0x20 || c == '"' || c == '%' || c == '<' || c == '>' || c == '\\' || c == '`') {
            return false;
        }
    }
    // Everything after ".../releases", cut at each '/'.
    std::string_view rest = link.substr(kReleasesPage.size() - 1);
    // `rest` starts with a '/' on every pass: "/tag/v1" gives the pieces "tag" and "v1".
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the '/'
        const std::size_t slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        // Without this cut, "..?x" would not equal ".." and would get through.
        piece = piece.substr(0, piece.find_first_of("?#"));
        if (piece == "." || piece == "..") return false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    return true;
}

}  // namespace

std::optional<Release> parse_release(std::string_view text) {
    JsonScanner scan{text};
    scan.skip_whitespace();
    if (scan.peek() != '{' || scan.at_end()) return std::nullopt;
    ++scan.pos;
    Release release;
    scan.skip_whitespace();
    if (scan.peek() != '}') {
        for (;;) {
            const std::optional<std::string> key = scan.read_string();
            if (!key) return std::nullopt;
            scan.skip_whitespace();
            if (scan.at_end() || scan.peek() != ':') return std::nullopt;
            ++scan.pos;
            scan.skip_whitespace();
            std::string* target = *key == "tag_name"   ? &release.tag
                                  : *key == "html_url" ? &release.page
                                                       : nullptr;
            // A tag or link that is not a string, such as null, is skipped like an unknown key and
            // leaves its field unchanged.
            if (target != nullptr && scan.peek() == '"') {
                std::optional<std::string> value = scan.read_string();
                if (!value) return std::nullopt;
                *target = std::move(*value);
            } else if (!scan.skip_value(0)) {
                return std::nullopt;
            }
            scan.skip_whitespace();
            if (scan.at_end() || scan.peek() != ',') break;
            ++scan.pos;
        }
    }
    scan.skip_whitespace();
    if (scan.at_end() || scan.peek() != '}') return std::nullopt;
    ++scan.pos;
    scan.skip_whitespace();
    // Text after the closing brace refuses the whole reply.
    if (!scan.at_end()) return std::nullopt;
    // Judged only here because the keys may come in any order and a repeated one overwrites the
    // earlier value. A missing link is still empty and fails the prefix test.
    if (release.tag.empty() || !acceptable_page(release.page)) return std::nullopt;
    return release;
}

bool is_newer_release(std::string_view tag, std::string_view running) {
    if (tag.starts_with('v')) tag.remove_prefix(1);
    const std::optional<Version> released = Version::parse(tag);
    const std::optional<Version> current = Version::parse(running);
    // Both must have parsed before they are dereferenced. The comparison is strict, so a tag equal
    // to the running version is not newer.
    return released && current && Version::compare(*current, *released) < 0;
}

ReleaseCheck check_release(std::wstring_view user_agent) {
    ReleaseCheck check;
    const std::optional<std::string> body =
        http_get(kApiHost, kLatestPath, kHeaders, kMaxReply, HttpTimeouts{}, "GitHub", user_agent,
                 check.error, &check.error_english);
    // http_get has already filled in both error texts.
    if (!body) return check;
    check.release = parse_release(*body);
    if (!check.release) {
        check.error_english = kNotARelease;
        check.error = translated(kNotARelease);
    }
    return check;
}

}  // namespace trevn::net
