#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// One plugin from a mod that the player approved: one [[plugin]] table of trust.toml.
struct Approval {
    std::string id;
    std::string version;
    std::string mod;
    std::string mod_name;
    std::string workshop_id;
    std::string hash;
    std::string approved;  // UTC, YYYY-MM-DDTHH:MM:SSZ
    uint32_t line = 0;     // of the table's header; 0 when made in memory
};

// trust.toml as read. approvals is empty whenever error is set: one bad table means no plugin
// from a mod counts as approved.
struct TrustToml {
    std::vector<Approval> approvals;
    std::string error;
    uint32_t line = 0;
    bool present = false;  // false only when there is no file

    const Approval* find(std::string_view id) const;
};

TrustToml read_trust_toml(const std::filesystem::path& file);
TrustToml parse_trust_toml(std::string_view text);

// The file's text: the header comment and the approvals sorted by id.
std::string trust_toml_text(std::vector<Approval> approvals);

// Writes the approvals of trust as the new file. Refuses, leaving the disk unchanged, when
// the file on disk does not parse (the player may be editing it) or when the new text would
// not read back.
bool save_trust_toml(const std::filesystem::path& file, const TrustToml& trust, std::string& error);

// A read-modify-write of trust.toml under the file's cross-process lock: reads the file
// inside the lock, lets change alter it (false refuses with change's error) and saves it.
// Refuses when the file on disk does not parse.
bool update_trust_toml(const std::filesystem::path& file,
                       const std::function<bool(TrustToml& trust, std::string& error)>& change,
                       std::string& error);

// The current UTC time as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_now_text();

}  // namespace trevn
