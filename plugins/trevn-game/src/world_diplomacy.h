#pragma once
// The readers of the relations between countries: a country's relations of one kind with their
// dates, one country's relation towards another, subject types, rivals, overlord and subjects.
// Codes as the other readers: 0, 1, 2 (group absent), 10 (fault or impossible shape, such as a
// relation or status entry that names other countries), 11 (nothing there).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"

namespace trevn_game {

// One relation of a country as read_relations finds it.
struct RelationEntry {
    uint32_t first = 0;   // tag text of the relation's first country
    uint32_t second = 0;  // and of its second
    int32_t start = 0;    // hours
    int32_t end = 0;
    bool start_set = false;  // the dates differ from the game's unset date
    bool end_set = false;
};

// The relation objects of a country (address, tag value) of one kind 0-7.
TrevnResult collect_relations(const WorldLayout& layout, uint64_t country, uint64_t tag_value,
                              uint32_t kind, std::vector<uint64_t>& relations);
TrevnResult read_relations(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                           std::vector<RelationEntry>& out);
// A's relation towards B: 1 for a country with itself, 11 for a country without provinces or
// an opinion the game does not cache.
TrevnResult read_relation(const WorldLayout& layout, std::string_view a, std::string_view b,
                          TrevnGameRelation& out);
TrevnResult read_subject_type(const WorldLayout& layout, std::string_view overlord,
                              std::string_view subject, std::string& out);
// At most 64 rivals.
TrevnResult read_country_rivals(const WorldLayout& layout, std::string_view tag,
                                std::vector<uint32_t>& tags);
// 11 without an overlord.
TrevnResult read_country_overlord(const WorldLayout& layout, std::string_view tag, uint32_t& out);
TrevnResult read_country_subjects(const WorldLayout& layout, std::string_view tag,
                                  std::vector<uint32_t>& tags);

}  // namespace trevn_game
