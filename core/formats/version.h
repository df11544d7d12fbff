#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// A semantic version: major.minor.patch with an optional pre-release. Build metadata is
// dropped when a version is read, so versions that differ only in it are the same value.
struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::string prerelease;  // without its leading "-"; empty when there is none

    // The version written in `text` (white space around it ignored), or nothing.
    static std::optional<Version> parse(std::string_view text);
    // -1, 0 or 1 by version order (numbers first, then the pre-release).
    static int compare(const Version& a, const Version& b);
    // "1.27.0", or "1.27.0-beta.2" with a pre-release.
    std::string to_string() const;

    friend bool operator==(const Version&, const Version&) = default;
    friend std::strong_ordering operator<=>(const Version& a, const Version& b) {
        return compare(a, b) <=> 0;
    }
};

// -1, 0 or 1 by the order of two pre-release texts; an empty text (no pre-release) is
// greater than any other.
int compare_prerelease(std::string_view a, std::string_view b);

// Operators as a requirement holds them after "^", "~" and partial versions are expanded.
enum class VersionOp : std::uint8_t {
    equal = 0,          // "="
    less = 1,           // "<"
    less_equal = 2,     // "<="
    greater = 3,        // ">"
    greater_equal = 4,  // ">="
};

struct VersionComparator {
    VersionOp op = VersionOp::equal;
    Version bound;

    friend bool operator==(const VersionComparator&, const VersionComparator&) = default;
};

// A version requirement such as "^1.2" or ">=1.2, <2": every comparator must hold.
struct VersionReq {
    std::vector<VersionComparator> comparators;  // empty: every version matches
    std::string text;                            // as written, white space trimmed at both ends

    // The requirement written in `text`, or nothing when it does not read (also when a
    // bound would need a part above 4294967295).
    static std::optional<VersionReq> parse(std::string_view text);
    // True when `version` meets every comparator.
    bool matches(const Version& version) const;
};

}  // namespace trevn
