/*
 * Reads semantic versions, orders them and tests them against requirements. A requirement is split
 * at its commas, and expand_clause rewrites each clause as one or two comparators whose bounds are
 * complete versions, so matching needs no knowledge of "^", "~" or missing parts. Matching then
 * runs holds over the comparators, and holds relies on the same ordering that Version::compare
 * gives to other callers. Reading is all or nothing: one bad clause or number makes the whole
 * parse return nothing.
 */
#include "core/formats/version.h"

#include <limits>

namespace trevn {
namespace {

constexpr std::uint32_t kMaxPart = std::numeric_limits<std::uint32_t>::max();

// A fixed set of characters, so the answer does not depend on the C locale and a negative char is
// no problem, as it would be for std::isspace.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// A non-empty run of digits without a leading zero (a lone "0" is fine) that fits in
// 32 bits.
std::optional<std::uint32_t> read_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so value is at most 4294967295 before the next step and ten
        // times that still fits in 64 bits. "4294967296" is refused here at its last digit.
        if (value > kMaxPart) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// One to three numeric parts separated by single dots, as written in a requirement.
struct PartialVersion {
    std::uint32_t parts[3] = {0, 0, 0};
    // How many parts were written. It tells "1" from "1.0.0", which hold the same numbers but
    // expand to different ranges.
    int count = 0;
};

// Takes one part per pass, up to the next dot. A trailing or doubled dot leaves an empty part,
// which read_number refuses, so "1." and "1..2" both fail.
std::optional<PartialVersion> read_partial(std::string_view text, int min_parts) {
    PartialVersion result;
    while (true) {
        if (result.count == 3) return std::nullopt;
        const std::size_t dot = text.find('.');
        const std::optional<std::uint32_t> number = read_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        result.parts[result.count++] = *number;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (result.count < min_parts) return std::nullopt;
    return result;
}

// Numbers compare by value, so "2" comes before "11", and a number comes before any text. An
// identifier that read_number refuses, such as "01" or one above 32 bits, is ordered as text.
int compare_identifiers(std::string_view a, std::string_view b) {
    // Numeric identifiers follow the same rule as version parts.
    const std::optional<std::uint32_t> na = read_number(a);
    const std::optional<std::uint32_t> nb = read_number(b);
    if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    if (na) return -1;
    if (nb) return 1;
    // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Adds one to a part of a computed bound; nothing when the part is already the largest,
// so a bound never wraps round to 0.
std::optional<std::uint32_t> raised(std::uint32_t part) {
    if (part == kMaxPart) return std::nullopt;
    return part + 1;
}

Version make_version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
    return Version{major, minor, patch, {}};
}

// Appends the comparators one clause expands to; false when a bound cannot be formed.
bool expand_clause(std::string_view clause, std::vector<VersionComparator>& out) {
    enum class Written { bare, eq, lt, le, gt, ge, caret, tilde };
    struct Prefix {
        std::string_view text;
        Written op;
    };
    // The first match wins, so the two-character operators must stay ahead of ">" and "<";
    // otherwise ">=1.2" would be read as ">" followed by "=1.2".
    static constexpr Prefix kPrefixes[] = {
        {">=", Written::ge}, {"<=", Written::le},   {">", Written::gt},    {"<", Written::lt},
        {"=", Written::eq},  {"^", Written::caret}, {"~", Written::tilde},
    };
    Written op = Written::bare;
    for (const Prefix& prefix : kPrefixes) {
        if (clause.starts_with(prefix.text)) {
            op = prefix.op;
            clause.remove_prefix(prefix.text.size());
            break;
        }
    }
    // Allows white space between the operator and the version, as in ">= 1.2".
    clause = trim(clause);
    if (clause.empty()) return false;

    Version low;
    int n = 0;
    // A pre-release or build suffix calls for the full reader, which insists on three parts:
    // "1.2.3-beta" reads, "1.2-beta" does not.
    if (clause.find_first_of("-+") != std::string_view::npos) {
        std::optional<Version> full = Version::parse(clause);
        if (!full) return false;
        low = std::move(*full);
        n = 3;
    } else {
        const std::optional<PartialVersion> partial = read_partial(clause, 1);
        if (!partial) return false;
        low = make_version(partial->parts[0], partial->parts[1], partial->parts[2]);
        // Unwritten parts are already 0 in low, so n is the only record of how precise the clause
        // was.
        n = partial->count;
    }
    const std::uint32_t x = low.major;
    const std::uint32_t y = low.minor;
    const std::uint32_t z = low.patch;

    auto add = [&out](VersionOp o, Version bound) { out.push_back({o, std::move(bound)}); };
    // The exclusive upper bound with the major (level 1), the minor (level 2) or the patch
    // (level 3) raised by one and the parts after it 0.
    auto next_up = [&](int level) -> std::optional<Version> {
        if (level == 1) {
            const std::optional<std::uint32_t> major = raised(x);
            if (!major) return std::nullopt;
            return make_version(*major, 0, 0);
        }
        if (level == 2) {
            const std::optional<std::uint32_t> minor = raised(y);
            if (!minor) return std::nullopt;
            return make_version(x, *minor, 0);
        }
        const std::optional<std::uint32_t> patch = raised(z);
        if (!patch) return std::nullopt;
        return make_version(x, y, *patch);
    };
    // Forms the upper bound before adding anything, so a failure leaves the output untouched.
    auto range = [&](int level) {
        std::optional<Version> high = next_up(level);
        if (!high) return false;
        add(VersionOp::greater_equal, low);
        add(VersionOp::less, std::move(*high));
        return true;
    };

    switch (op) {
        case Written::bare:
        case Written::eq:
            if (n == 3) {
                add(VersionOp::equal, low);
                return true;
            }
            // A partial version stands for everything that starts with it: "1.2" becomes >=1.2.0,
            // <1.3.0 and "1" becomes >=1.0.0, <2.0.0.
            return range(n);
        case Written::lt:
            add(VersionOp::less, low);
            return true;
        case Written::ge:
            add(VersionOp::greater_equal, low);
            return true;
        case Written::le: {
            if (n == 3) {
                add(VersionOp::less_equal, low);
                return true;
            }
            // The unwritten parts may take any value, so "<=1.2" must still admit 1.2.9 and
            // becomes <1.3.0.
            std::optional<Version> high = next_up(n);
            if (!high) return false;
            add(VersionOp::less, std::move(*high));
            return true;
        }
        case Written::gt: {
            if (n == 3) {
                add(VersionOp::greater, low);
                return true;
            }
            // The mirror of the case above: ">1.2" has to pass over all of 1.2.x and becomes
            // >=1.3.0.
            std::optional<Version> high = next_up(n);
            if (!high) return false;
            add(VersionOp::greater_equal, std::move(*high));
            return true;
        }
        case Written::tilde:
            // "~1" allows the minor to change (<2.0.0), while "~1.2" and "~1.2.3" allow only the
            // patch to change (<1.3.0).
            return range(n == 1 ? 1 : 2);
        case Written::caret:
            // The caret keeps the leftmost non-zero part fixed: "^1.2.3" ends at 2.0.0, "^0.2.3"
            // at 0.3.0 and "^0.0.3" at 0.0.4. With only zeros written, the last written part is
            // kept: "^0" ends at 1.0.0 and "^0.0" at 0.1.0.
            if (x > 0 || n == 1) return range(1);
            if (n == 2 || y > 0) return range(2);
            return range(3);
    }
    return false;
}

bool holds(const VersionComparator& comparator, const Version& version) {
    const int c = Version::compare(version, comparator.bound);
    switch (comparator.op) {
        case VersionOp::equal:
            return c == 0;
        case VersionOp::less:
            // Keeps the pre-releases of an excluded upper bound out: 2.0.0-beta is below
            // 2.0.0 by order, yet "< 2.0.0" must not admit it.
            if (c >= 0) return false;
            if (comparator.bound.prerelease.empty() && !version.prerelease.empty()) {
                // Only pre-releases of the bound itself are refused; 1.9.0-beta still meets "<
                // 2.0.0". A bound that carries a pre-release of its own skips this and goes by
                // plain order.
                return version.major != comparator.bound.major ||
                       version.minor != comparator.bound.minor ||
                       version.patch != comparator.bound.patch;
            }
            return true;
        case VersionOp::less_equal:
            return c <= 0;
        case VersionOp::greater:
            return c > 0;
        case VersionOp::greater_equal:
            return c >= 0;
    }
    return false;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    text = trim(text);
    // Build metadata goes first because it may contain a "-", which would otherwise be taken for
    // the start of a pre-release: "1.0.0+a-b" has none.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        text = text.substr(0, plus);
    }
    Version version;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        version.prerelease = std::string(text.substr(dash + 1));
        // A dash with nothing after it is an error, since an empty pre-release would make "1.0.0-"
        // equal to 1.0.0.
        if (version.prerelease.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    const std::optional<PartialVersion> core = read_partial(text, 3);
    if (!core) return std::nullopt;
    version.major = core->parts[0];
    version.minor = core->parts[1];
    version.patch = core->parts[2];
    return version;
}

int Version::compare(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    return compare_prerelease(a.prerelease, b.prerelease);
}

std::string Version::to_string() const {
    std::string out =
        std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!prerelease.empty()) out += '-' + prerelease;
    return out;
}

// Walks both texts one dot-separated identifier at a time, and the first difference decides.
int compare_prerelease(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    if (a.empty()) return 1;
    if (b.empty()) return -1;
    while (true) {
        const std::size_t da = a.find('.');
        const std::size_t db = b.find('.');
        const int c = compare_identifiers(a.substr(0, da), b.substr(0, db));
        if (c != 0) return c;
        const bool more_a = da != std::string_view::npos;
        const bool more_b = db != std::string_view::npos;
        // All shared identifiers were equal, so the text with more of them is the greater: "beta"
        // comes before "beta.2".
        if (!more_a || !more_b) return more_a == more_b ? 0 : (more_a ? 1 : -1);
        a.remove_prefix(da + 1);
        b.remove_prefix(db + 1);
    }
}

std::optional<VersionReq> VersionReq::parse(std::string_view text) {
    VersionReq req;
    text = trim(text);
    req.text = std::string(text);
    // Returns without comparators, which matches everything. "*" has this meaning only as the
    // whole text, not as one clause among others.
    if (text.empty() || text == "*") return req;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view clause = trim(text.substr(0, comma));
        // Also refuses a leading, doubled or trailing comma, since each leaves an empty clause.
        // Comparators already added are dropped with req.
        if (clause.empty() || !expand_clause(clause, req.comparators)) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return req;
}

bool VersionReq::matches(const Version& version) const {
    for (const VersionComparator& comparator : comparators) {
        if (!holds(comparator, version)) return false;
    }
    return true;
}

}  // namespace trevn
