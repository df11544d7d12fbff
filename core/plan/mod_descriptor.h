#pragma once
// A mod's .mod descriptor as every reader of the playset reads it: the file with the same
// limit, and the same top-level values, so that one descriptor names one folder for all.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trevn {

// The top-level values of a descriptor's keys name, path and archive, as written (bytes, not
// yet checked as UTF-8); a later value of a key replaces an earlier one, and a missing key
// gives empty text.
struct DescriptorValues {
    std::string name;
    std::string path;
    std::string archive;
};

// Reads the values with a tolerant key = value scanner: # comments, quoted texts with \" and
// \\, and blocks in braces, whose contents are skipped.
DescriptorValues read_descriptor_values(std::string_view text);

// A descriptor's bytes when it can be opened and holds at most 1 MiB, with a leading UTF-8
// byte-order mark removed; none otherwise.
std::optional<std::string> read_descriptor_file(const std::filesystem::path& file);

}  // namespace trevn
