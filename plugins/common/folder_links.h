#pragma once
// Which folders a walk of the game's or a mod's files enters. Links are not followed: a
// folder reached through one may lie anywhere, even above the walk's own start, which would
// walk it twice or forever. std::filesystem under MinGW does not see junctions, so walks list
// folders with FindFirstFileExW and ask this of each entry.
#include <cstdint>

namespace trevn::kit {

// True for a folder entry that is a link: a junction, a symbolic link (any reparse point whose
// tag is a name surrogate) or a reparse point without a tag, as Wine shows a Unix symbolic
// link. Other reparse points, such as cloud-sync placeholders, hold their files in place.
// `reparse_tag` is the search data's dwReserved0, which holds the tag of a reparse point.
bool is_link_entry(std::uint32_t attributes, std::uint32_t reparse_tag) noexcept;

}  // namespace trevn::kit
