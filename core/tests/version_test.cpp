/*
 * Checks how versions and version requirements are read, ordered and matched. Text goes through
 * Version::parse or VersionReq::parse, and helpers turn the result back into a short text, so that
 * one table can hold accepted and rejected input alike. A requirement is expanded on reading into
 * a list of plain comparisons with full versions, and matches tests a version against that list.
 * Those comparisons follow the version order, with an exception for pre-releases of an upper
 * bound.
 */
#include "core/formats/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trevn::Version;
using trevn::VersionOp;
using trevn::VersionReq;

// "major.minor.patch[-pre]" of a parsed version, or "none".
std::string parsed(const std::string& text) {
    const std::optional<Version> v = Version::parse(text);
    if (!v) return "none";
    std::string out =
        std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch);
    // Written as " pre=" rather than a hyphen, so the result shows where the text was split:
    // "1.2.3-x-y.z" gives "1.2.3 pre=x-y.z". Build metadata has no place in the result, as
    // "1.2.3+a+b" gives "1.2.3".
    if (!v->prerelease.empty()) out += " pre=" + v->prerelease;
    return out;
}

TEST(Version, Parse) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The three numbers are required, without leading zeros and up to 4294967295 each. Blanks may
    // stand around the version but not inside it. An empty build part after "+" is accepted while
    // an empty pre-release after "-" is not, and a pre-release number may have a leading zero, as
    // in "1.2.3-01", which strict semantic versioning forbids.
    const Case cases[] = {
        {"1.27.0", "1.27.0"},
        {" \t\n\v\f\r1.27.0 \r\n", "1.27.0"},
        {"0.0.0", "0.0.0"},
        {"4294967295.4294967295.4294967295", "4294967295.4294967295.4294967295"},
        {"10.20.30", "10.20.30"},
        {"1.2.3+", "1.2.3"},
        {"1.2.3+build-7", "1.2.3"},
        {"1.2.3+a+b", "1.2.3"},
        {"1.2.3-rc.1+build.5", "1.2.3 pre=rc.1"},
        {"1.2.3-x-y.z", "1.2.3 pre=x-y.z"},
        {"1.2.3-01", "1.2.3 pre=01"},
        {"1.2.3-", "none"},
        {"1.2.3-+build", "none"},
        {"1.2", "none"},
        {"1", "none"},
        {"1.2.3.4", "none"},
        {"1..3", "none"},
        {"1.2.3.", "none"},
        {".1.2.3", "none"},
        {"01.2.3", "none"},
        {"1.02.3", "none"},
        {"1.2.03", "none"},
        {"v1.2.3", "none"},
        {"1.2.3 -beta", "none"},
        {"1.2 .3", "none"},
        {"4294967296.0.0", "none"},
        {"0.0.99999999999", "none"},
        {"1.2.x", "none"},
        {"-1.2.3", "none"},
        {"", "none"},
        {"   ", "none"},
        {"1.2.3\xC2\xA0", "none"},  // a non-ASCII blank is not white space
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "'" << c.text << "'";
}

TEST(Version, TextForm) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"1.27.0", "1.27.0"},
        {" 0.0.0 ", "0.0.0"},
        {"4294967295.0.12", "4294967295.0.12"},
        {"1.2.3-rc.1+build.5", "1.2.3-rc.1"},
        {"1.0.0+meta", "1.0.0"},
    };
    for (const Case& c : cases) {
        const std::optional<Version> v = Version::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->to_string(), c.expected) << c.text;
    }
}

TEST(Version, OrderIsStrictAlongAscendingChain) {
    // Has to stay strictly ascending with no two equal versions, since the positions alone give
    // the expected results below.
    const std::vector<std::string> ascending = {
        "0.0.0",          "0.0.1",        "0.1.0",         "1.0.0-2",       "1.0.0-10",
        "1.0.0-Beta",     "1.0.0-a",      "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta",     "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
        "1.0.1",          "1.2.0",        "1.10.0",        "2.0.0",         "10.0.0",
        "4294967295.0.0",
    };
    std::vector<Version> versions;
    for (const std::string& text : ascending) {
        std::optional<Version> v = Version::parse(text);
        ASSERT_TRUE(v) << text;
        versions.push_back(*v);
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = 0; j < versions.size(); ++j) {
            // Each pair is compared both ways round, and each version with itself. "1.0.0-rc.1" at
            // 13 and "1.0.0" at 14 must give -1, and 1 when swapped.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(Version::compare(versions[i], versions[j]), expected)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(Version, ComparePrerelease) {
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    // Identifiers between dots are compared one after another, and the first difference decides;
    // if one side runs out, the longer is higher. An empty pre-release is the exception: it marks
    // a release, which ranks above its pre-releases.
    const Case cases[] = {
        {"", "", 0},
        {"", "alpha", 1},
        {"alpha", "", -1},
        {"alpha", "alpha", 0},
        {"2", "10", -1},            // numeric by value
        {"10", "a", -1},            // numeric below text
        {"Beta", "alpha", -1},      // upper case before lower case
        {"-", "0", 1},              // "-" is text, "0" numeric
        {"a-", "a0", -1},           // byte order: "-" before digits
        {"01", "1", 1},             // a leading zero makes it text
        {"4294967296", "5", 1},     // too large for 32 bits: text
        {"4294967295", "5", 1},     // still a number
        {"alpha", "alphabet", -1},  // a prefix is lower
        {"a.", "a", 1},             // an empty identifier still counts
        {"a..b", "a.0.b", 1},       // the empty identifier is text, above 0
        {"rc.1", "rc.1.0", -1},
        {"\xC3\xA9", "z", 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::compare_prerelease(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(trevn::compare_prerelease(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Version, BuildMetadataDoesNotMatter) {
    const std::optional<Version> a = Version::parse("1.0.0+a");
    const std::optional<Version> b = Version::parse("1.0.0+b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Version::compare(*a, *b), 0);
    // Equality has to agree with compare here: two versions that differ just in build metadata are
    // the same version to both.
    EXPECT_EQ(*a, *b);
}

const char* op_text(VersionOp op) {
    switch (op) {
        case VersionOp::equal:
            return "=";
        case VersionOp::less:
            return "<";
        case VersionOp::less_equal:
            return "<=";
        case VersionOp::greater:
            return ">";
        case VersionOp::greater_equal:
            return ">=";
    }
    return "?";
}

// The comparators of a parsed requirement as ">= 1.0.0, < 2.0.0", "*" for none, or "none"
// when it does not read.
std::string expanded(const std::string& text) {
    const std::optional<VersionReq> req = VersionReq::parse(text);
    if (!req) return "none";
    // A requirement without comparators was read and sets no condition; it must not be mixed up
    // with one that failed to parse.
    if (req->comparators.empty()) return "*";
    std::string out;
    for (const trevn::VersionComparator& c : req->comparators) {
        if (!out.empty()) out += ", ";
        out += std::string(op_text(c.op)) + " " + c.bound.to_string();
    }
    return out;
}

// Comparators are kept in the order written, without merging: "^1, ~1.5" gives four. "*" cannot be
// combined with others, and a pre-release needs all three numbers before it.
TEST(VersionReq, Expansion) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // A caret raises the first non-zero part that is given and clears those after it: "^0.2.3"
    // stops below 0.3.0 and "^0.0.3" below 0.0.4. If the given parts are all zero, the last of
    // them is raised, so "^0.0" stops below 0.1.0. A tilde raises the minor part, or the major
    // when it stands alone. A bare full version means equality, and a partial one covers its whole
    // range, so "<=1.2" becomes "< 1.3.0" and ">1.2" becomes ">= 1.3.0".
    const Case cases[] = {
        {"*", "*"},
        {"", "*"},
        {" \t\r\n", "*"},
        {" * ", "*"},
        {"^1", ">= 1.0.0, < 2.0.0"},
        {"^1.11", ">= 1.11.0, < 2.0.0"},
        {"^1.11.0", ">= 1.11.0, < 2.0.0"},
        {"^0.2.3", ">= 0.2.3, < 0.3.0"},
        {"^0.0.3", ">= 0.0.3, < 0.0.4"},
        {"^0", ">= 0.0.0, < 1.0.0"},
        {"^0.0", ">= 0.0.0, < 0.1.0"},
        {"^0.2", ">= 0.2.0, < 0.3.0"},
        {"^1.2.3-beta", ">= 1.2.3-beta, < 2.0.0"},
        {"^0.0.3-rc.1+b7", ">= 0.0.3-rc.1, < 0.0.4"},
        {"~1.2.3", ">= 1.2.3, < 1.3.0"},
        {"~1.2", ">= 1.2.0, < 1.3.0"},
        {"~1", ">= 1.0.0, < 2.0.0"},
        {"~0.0.1", ">= 0.0.1, < 0.1.0"},
        {"1.2", ">= 1.2.0, < 1.3.0"},
        {"1", ">= 1.0.0, < 2.0.0"},
        {"1.2.3", "= 1.2.3"},
        {"=1.2.3", "= 1.2.3"},
        {"=1.2", ">= 1.2.0, < 1.3.0"},
        {"1.2.3+build", "= 1.2.3"},
        {"<=1.2", "< 1.3.0"},
        {"<=1", "< 2.0.0"},
        {"<=1.2.3", "<= 1.2.3"},
        {">1", ">= 2.0.0"},
        {">1.2", ">= 1.3.0"},
        {">1.2.3", "> 1.2.3"},
        {"<1.2", "< 1.2.0"},
        {"<1", "< 1.0.0"},
        {"<1.2.3-rc.2", "< 1.2.3-rc.2"},
        {">=1.2", ">= 1.2.0"},
        {">=1.2, <2", ">= 1.2.0, < 2.0.0"},
        {"  >=  1.2  ,  <  2  ", ">= 1.2.0, < 2.0.0"},
        {">2, <1", ">= 3.0.0, < 1.0.0"},  // contradictory, accepted, matches nothing
        {"^1, ~1.5", ">= 1.0.0, < 2.0.0, >= 1.5.0, < 1.6.0"},
        // does not read
        {"* , 1", "none"},
        {"1, *", "none"},
        {"1.*", "none"},
        {"^1,", "none"},
        {",^1", "none"},
        {"^1,,<2", "none"},
        {"^1, ", "none"},
        {",", "none"},
        {"^", "none"},
        {">= ", "none"},
        {"^1.2-beta", "none"},
        {"1.2-beta", "none"},
        {"~1.2.3-", "none"},
        {"v1", "none"},
        {"=>1", "none"},
        {"^^1", "none"},
        {"1.2.3.4", "none"},
        {"01", "none"},
        {"1 .2", "none"},
        {"4294967296", "none"},
        {"1 2", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(expanded(c.text), c.expected) << "'" << c.text << "'";
}

TEST(VersionReq, KeepsTrimmedText) {
    const std::optional<VersionReq> req = VersionReq::parse(" \t>=1.2 ,  <2 \n");
    ASSERT_TRUE(req);
    // Blanks inside stay as written; just those at the ends go.
    EXPECT_EQ(req->text, ">=1.2 ,  <2");
    const std::optional<VersionReq> any = VersionReq::parse("  ");
    ASSERT_TRUE(any);
    // Empty text is kept empty rather than rewritten as "*", though both read as no condition.
    EXPECT_EQ(any->text, "");
}

// A bound that would need a part above 4294967295 makes the requirement unreadable rather
// than wrapping round to 0 (which would turn "^4294967295" into ">= 4294967295.0.0,
// < 0.0.0" and so match nothing, or "<=4294967295" into "< 0.0.0").
TEST(VersionReq, NoBoundBeyondLargestPart) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // What counts is which part a bound has to raise, not how large the other parts are.
    // "^4294967295.1.2" would need major 4294967296 and fails, while "~4294967295.1.2" raises
    // minor 1 to 2 and reads. "^0.4294967294" reaches exactly 4294967295, the largest part
    // allowed. One such comparator makes the whole requirement unreadable, as in ">=1.0.0,
    // ^4294967295".
    const Case cases[] = {
        {"^4294967295", "none"},
        {"^4294967295.1.2", "none"},
        {"^0.4294967295", "none"},
        {"^0.4294967295.7", "none"},
        {"^0.0.4294967295", "none"},
        {"~4294967295", "none"},
        {"~1.4294967295", "none"},
        {"~1.4294967295.0", "none"},
        {"4294967295", "none"},
        {"=1.4294967295", "none"},
        {"<=4294967295", "none"},
        {"<=1.4294967295", "none"},
        {">4294967295", "none"},
        {">1.4294967295", "none"},
        {">=1.0.0, ^4294967295", "none"},
        // no part is raised: these still read
        {"~4294967295.1.2", ">= 4294967295.1.2, < 4294967295.2.0"},
        {"^0.4294967294", ">= 0.4294967294.0, < 0.4294967295.0"},
        {">=4294967295", ">= 4294967295.0.0"},
        {"<4294967295.4294967295", "< 4294967295.4294967295.0"},
        {"<=1.2.4294967295", "<= 1.2.4294967295"},
        {">1.2.4294967295", "> 1.2.4294967295"},
        {"=4294967295.4294967295.4294967295", "= 4294967295.4294967295.4294967295"},
        {"^1.2.4294967295", ">= 1.2.4294967295, < 2.0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(expanded(c.text), c.expected) << "'" << c.text << "'";
}

TEST(VersionReq, Matches) {
    struct Case {
        std::string req;
        std::string version;
        bool expected;
    };
    // A version has to satisfy each comparator, so an empty list accepts anything and ">2, <1"
    // nothing. Pre-releases follow the plain order, so ">=1.0.0" takes 1.5.0-beta, but a "<" bound
    // without a pre-release also turns away its own: "^1" ends at "< 2.0.0" and refuses
    // 2.0.0-beta, although that ranks below 2.0.0. A bound with a pre-release, such as
    // "<1.0.0-rc.2", goes by order alone and takes 1.0.0-rc.1.
    const Case cases[] = {
        {"*", "0.0.0", true},
        {"*", "4294967295.4294967295.4294967295-x", true},
        {"", "1.0.0-alpha", true},
        {">=1.2, <2", "1.2.0", true},
        {">=1.2, <2", "1.9.9", true},
        {">=1.2, <2", "2.0.0", false},
        {">=1.2, <2", "1.1.9", false},
        {" >= 1.2 , < 2 ", "1.9.9", true},
        {" >= 1.2 , < 2 ", "2.0.0", false},
        // "<" keeps the pre-releases of an excluded bound out
        {"<1.0.0", "1.0.0-rc.1", false},
        {"<1.0.0", "0.9.9-rc.1", true},
        {"<1.0.0-rc.2", "1.0.0-rc.1", true},
        {"<1.0.0-rc.2", "1.0.0-rc.2", false},
        {"<=1.0.0", "1.0.0-rc.1", true},
        {"=1.0.0", "1.0.0-rc.1", false},
        {"=1.0.0", "1.0.0+build", true},
        {"=1.0.0-rc.1", "1.0.0-rc.1", true},
        {"^1", "2.0.0-beta", false},
        {"^1", "1.99.0", true},
        {"^1", "1.0.0-beta", false},  // below the lower bound
        {">=1.0.0", "1.5.0-beta", true},
        {"^1.2.3-beta", "1.2.3-beta", true},
        {"^1.2.3-beta", "1.2.3", true},
        {"^1.2.3-beta", "1.5.0-alpha", true},
        {"^1.2.3-beta", "1.2.3-alpha", false},
        {"^1.2.3-beta", "2.0.0", false},
        {"^0.2.3", "0.2.9", true},
        {"^0.2.3", "0.3.0", false},
        {"^0.0.3", "0.0.4", false},
        {"~1.2.3", "1.2.99", true},
        {"~1.2.3", "1.3.0-alpha", false},
        {">1.2.3", "1.2.4-alpha", true},
        {">1.2.3", "1.2.3", false},
        {">1", "1.99.99", false},
        {">1", "2.0.0", true},
        {">2, <1", "1.5.0", false},
        {"<4294967295.4294967295", "4294967295.4294967294.4294967295", true},
    };
    for (const Case& c : cases) {
        const std::optional<VersionReq> req = VersionReq::parse(c.req);
        const std::optional<Version> version = Version::parse(c.version);
        ASSERT_TRUE(req) << c.req;
        ASSERT_TRUE(version) << c.version;
        EXPECT_EQ(req->matches(*version), c.expected) << c.req << " with " << c.version;
    }
}

TEST(VersionReq, UnknownOperatorNeverHolds) {
    VersionReq req;
    // Built by hand with an operator value outside the named ones. The version equals the bound,
    // so treating the unknown operator as "=", "<=" or ">=" would give true and fail the test.
    req.comparators.push_back({static_cast<VersionOp>(9), Version{1, 0, 0, {}}});
    EXPECT_FALSE(req.matches(Version{1, 0, 0, {}}));
}

}  // namespace
