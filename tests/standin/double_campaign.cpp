/*
 * Builds, once per process, a small game world in raw memory and then changes who plays, what is
 * selected and what the province view shows. make_campaign creates the script objects first, then
 * the provinces that point at them, then the countries and the tag buckets, and hangs the results
 * on the root and on double_countries_db. The arrays g_array, g_tags and g_countries are filled
 * there and are what the later functions read, so make_campaign has to run before a province or a
 * tag is used. A session needs furnish_session before a province can be selected or shown in it.
 */
#include "tests/standin/double_campaign.h"

#include <cstring>
#include <string_view>

#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_script_world.h"
#include "tests/standin/double_sites.h"

namespace trevn::standin {
namespace {

// The root.
constexpr size_t kProvinces = 0x1C90;  // begin, end of the pointer vector
// The same entries as the pointer vector above, reached as one contiguous block indexed by
// province id.
constexpr size_t kProvinceArray = 0x1CA8;
// Holds a country's tag value while observing and 0 while playing.
constexpr size_t kObserved = 0x1E68;
// A province entry.
constexpr size_t kProvinceSize = 0x2E10;
constexpr size_t kProvinceId = 0x20;
constexpr size_t kMapPart = 0x28;
// Only whether this pointer is null differs between provinces; the object behind it gets no
// contents.
constexpr size_t kState = 0x2E0;
constexpr size_t kManpower = 0x3E0, kTax = 0x3E4, kProduction = 0x3E8;
constexpr size_t kAutonomy = 0x428, kDevastation = 0x42C;
constexpr size_t kCulture = 0x440, kReligion = 0x448, kGoods = 0x458;
// The cores are a begin and an end pointer, at 0x490 and 0x498.
constexpr size_t kOwner = 0x468, kController = 0x470, kCores = 0x490;
constexpr size_t kSuperregion = 0x558, kContinent = 0x560;
constexpr size_t kTradeNode = 0xE8, kTradePower = 0x890;
constexpr size_t kProvinceBits = 0x958;  // bit 4 city, bit 5 in the empire
constexpr size_t kAutonomyMinimum = 0x2DF0, kAutonomyMaximum = 0x2DF4;
// A map part.
constexpr size_t kName = 0x10, kArea = 0x30, kMapBits = 0x228;  // bit 3 land, 0x40 coastal
// The countries database and a country.
constexpr size_t kCountries = 0x118, kBuckets = 0x148, kBucketCount = 0x154;
// The mask gives 64 buckets. The last one, 63, ends its count at 63 * 0x18 + 0x154 + 4 = 0x740,
// which still fits the database's 0x800 bytes.
constexpr size_t kBucketStride = 0x18, kBucketMask = 0x3F, kDatabaseSize = 0x800;
constexpr size_t kCountryTag = 0x20, kTreasury = 0xBB0, kStability = 0xBD8;
constexpr size_t kPrestige = 0xCF8, kCountryManpower = 0xDB8, kIncome = 0xE38;
constexpr size_t kCountryReligion = 0xF30, kCountryCulture = 0x1228;
constexpr size_t kOwned = 0x1338, kOwnedCount = 0x1344, kCapital = 0x14B8;
constexpr size_t kCountrySize = 0x2A00;
// Keys and links of the script objects.
constexpr size_t kReligionKey = 0x90, kReligionGroup = 0xD8, kReligionGroupKey = 0x18;
// The group is a separate object with its own key at another offset, so its name is reached in two
// steps: the culture's link, then the key inside the group. Religions, areas and their regions are
// linked the same way.
constexpr size_t kCultureKey = 0x48, kCultureGroup = 0x88, kCultureGroupKey = 0x38;
constexpr size_t kGoodsKey = 0x18, kAreaKey = 0x48, kAreaRegion = 0x18, kRegionKey = 0x10;
// A trade node has no key itself: the key sits in the definition it points to.
constexpr size_t kContinentKey = 0x28, kNodeDefinition = 0xA8, kNodeKey = 0x10;
// The session's selection, province view and map.
constexpr size_t kSelection = 0x60, kView = 0x10, kShown = 0x958, kWindow = 0xA0;
constexpr size_t kWindowPart = 0x40, kVisible = 0xC5, kMapHolder = 0x70, kMap = 0x18;

constexpr int32_t kEntries = 6;  // the dummy entry 0 and five provinces
constexpr uint8_t kObserverKind = 7;

// Null until make_campaign has run, which is also how a repeated call is recognised.
uint8_t* g_array = nullptr;
// Index i means the same country here, in g_countries and in the owner and controller numbers of
// the facts table; index 0 is the one the player plays.
uint64_t g_tags[3] = {};
uint8_t* g_countries[3] = {};

// The size has to cover the string written at key_offset and the links the caller adds afterwards:
// a religion takes 0x100 bytes because its group pointer goes to 0xD8.
uint8_t* keyed(size_t size, size_t key_offset, std::string_view key) {
    uint8_t* object = make_object(size);
    put_game_string(object, key_offset, key);
    return object;
}

// Packs a tag into eight bytes: three letters, a zero, the 16-bit index, the kind and a final 1.
// "FRA" with index 1 becomes 46 52 41 00 01 00 00 01, read as 0x0100000100415246. The final 1
// keeps the value of a real tag from ever being 0, which stands for no country.
uint64_t tag_value(const char* tag, int16_t index, uint8_t kind = 0) {
    uint8_t bytes[8] = {};
    std::memcpy(bytes, tag, 3);
    std::memcpy(bytes + 4, &index, 2);
    bytes[6] = kind;
    bytes[7] = 1;
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Does no range check: ids 0 to 5 are valid, and id 2 lies 0x5C20 bytes into the array.
uint8_t* province(int32_t id) {
    return g_array + static_cast<size_t>(id) * kProvinceSize;
}

// One row of the table make_campaign turns into a province entry and its map part. A null pointer
// in a row is stored as null, so the province simply lacks that link.
struct ProvinceFacts {
    const char* name;       // Windows-1252, as the game holds it
    int owner, controller;  // country index, -1 for none
    int32_t tax, production, manpower;
    // Stockholm's 0x48 is land (bit 3) plus coastal (0x40), and its 0x10 is the city bit.
    uint8_t map_bits, province_bits;
    bool state;
    int32_t autonomy, devastation, trade_power;
    uint8_t *religion, *culture, *goods, *area, *superregion, *continent, *node;
};

}  // namespace

void make_campaign(uint8_t* root) {
    // A repeated call rebuilds nothing and stores no pointers in the root; it only puts the player
    // back to SWE. The root therefore has to be the one that was filled the first time.
    if (g_array != nullptr) {
        observe(root, nullptr);
        return;
    }
    // Groups, regions and node definitions come before what links to them, because the links are
    // plain pointers copied at once. Both religions share one group, while the two cultures have
    // one each.
    uint8_t* christian = keyed(0x40, kReligionGroupKey, "christian");
    uint8_t* catholic = keyed(0x100, kReligionKey, "catholic");
    put(catholic, kReligionGroup, christian);
    uint8_t* protestant = keyed(0x100, kReligionKey, "protestant");
    put(protestant, kReligionGroup, christian);
    uint8_t* scandinavian = keyed(0x60, kCultureGroupKey, "scandinavian");
    uint8_t* french_group = keyed(0x60, kCultureGroupKey, "french_group");
    uint8_t* swedish = keyed(0x90, kCultureKey, "swedish");
    put(swedish, kCultureGroup, scandinavian);
    uint8_t* french = keyed(0x90, kCultureKey, "cosmopolitan_french");
    put(french, kCultureGroup, french_group);
    uint8_t* grain = keyed(0x40, kGoodsKey, "grain");
    uint8_t* wine = keyed(0x40, kGoodsKey, "wine");
    uint8_t* scandinavia = keyed(0x40, kRegionKey, "scandinavia_region");
    uint8_t* france = keyed(0x40, kRegionKey, "france_region");
    uint8_t* svealand = keyed(0x70, kAreaKey, "svealand_area");
    put(svealand, kAreaRegion, scandinavia);
    uint8_t* ile = keyed(0x70, kAreaKey, "ile_de_france_area");
    put(ile, kAreaRegion, france);
    // A superregion keeps its key at the same offset as a region, hence the shared constant.
    uint8_t* europe_super = keyed(0x40, kRegionKey, "western_europe_superregion");
    uint8_t* europe = keyed(0x48, kContinentKey, "europe");
    // 0xB0 bytes are just enough for the definition pointer at 0xA8.
    uint8_t* baltic = make_object(0xB0);
    put(baltic, kNodeDefinition, keyed(0x40, kNodeKey, "baltic_sea"));
    uint8_t* paris_node = make_object(0xB0);
    put(paris_node, kNodeDefinition, keyed(0x40, kNodeKey, "champagne"));

    // The row number is the province id, so rows cannot be reordered without changing the owned
    // lists and capitals below. Province 4 is owned by FRA and controlled by SWE, the one row
    // where the two differ; the sea has neither. Its name is written as two literals because the
    // "a" after \xE9 would otherwise be read as another hex digit of the escape.
    const ProvinceFacts facts[kEntries] = {
        {},
        {"Stockholm", 0, 0, 5000, 4000, 3000, 0x48, 0x10, true, 100001, 0, 12500, protestant,
         swedish, grain, svealand, europe_super, europe, baltic},
        {"Uppsala", 0, 0, 3000, 3000, 2000, 0x08, 0x00, true, 25000, 0, 4000, protestant, swedish,
         nullptr, svealand, europe_super, europe, baltic},
        {"\xA7YParis\xA7!", 1, 1, 8000, 7000, 6000, 0x08, 0x10, true, 0, 0, 30000, catholic, french,
         wine, ile, europe_super, europe, paris_node},
        {"Orl\xE9"
         "ans",
         1, 0, 4000, 4000, 3000, 0x08, 0x20, false, 50000, 20000, 6000, catholic, french, wine, ile,
         europe_super, europe, paris_node},
        {"Baltic Sea", -1, -1, 0, 0, 0, 0x00, 0x00, false, 0, 0, 0, nullptr, nullptr, nullptr,
         nullptr, nullptr, europe, baltic},
    };
    const char* const kTags[3] = {"SWE", "FRA", "NOR"};
    // The index packed into a tag is the country's place in this array, and the same number finds
    // the country in by_index below.
    for (int i = 0; i < 3; ++i) g_tags[i] = tag_value(kTags[i], static_cast<int16_t>(i));

    // From here on province() works, which the loop below relies on.
    g_array = make_object(kEntries * kProvinceSize);
    auto** pointers = reinterpret_cast<uint8_t**>(make_object(kEntries * sizeof(uint8_t*)));
    for (int32_t id = 0; id < kEntries; ++id) {
        uint8_t* entry = province(id);
        // The vector points into the array instead of at copies, so a change made through either
        // path shows in both.
        pointers[id] = entry;
        put<int32_t>(entry, kProvinceId, id);
        // The dummy entry gets its pointer and its id but no map part, owner or cores. Skipping it
        // any earlier would leave a null in the vector.
        if (id == 0) continue;
        const ProvinceFacts& fact = facts[id];
        uint8_t* part = make_object(0x240);
        put_game_string(part, kName, fact.name);
        put(part, kArea, fact.area);
        put<uint8_t>(part, kMapBits, fact.map_bits);
        put(entry, kMapPart, part);
        // A negative index must not reach g_tags, so an unowned province keeps its zeroed owner
        // field.
        if (fact.owner >= 0) put(entry, kOwner, g_tags[fact.owner]);
        if (fact.controller >= 0) put(entry, kController, g_tags[fact.controller]);
        // The cores: the owner's, and the controller's where the two differ.
        auto* cores = reinterpret_cast<uint64_t*>(make_object(16));
        size_t core_count = 0;
        if (fact.owner >= 0) cores[core_count++] = g_tags[fact.owner];
        // Province 4 gets two cores, FRA then SWE, which fills the 16 bytes. For the sea both
        // numbers are -1 and equal, so nothing is looked up. A row with an owner but no controller
        // would index g_tags with -1 and must not be added.
        if (fact.controller != fact.owner) cores[core_count++] = g_tags[fact.controller];
        put(entry, kCores, cores);
        // The end lies one past the last core: 8 bytes after the beginning for Stockholm, and
        // equal to it for the sea, which makes an empty list.
        put(entry, kCores + 8, cores + core_count);
        put(entry, kTax, fact.tax);
        put(entry, kProduction, fact.production);
        put(entry, kManpower, fact.manpower);
        put<uint8_t>(entry, kProvinceBits, fact.province_bits);
        if (fact.state) put(entry, kState, make_object(0x40));
        put(entry, kAutonomy, fact.autonomy);
        put(entry, kDevastation, fact.devastation);
        put(entry, kTradePower, fact.trade_power);
        put<int32_t>(entry, kAutonomyMinimum, 0);
        put<int32_t>(entry, kAutonomyMaximum, 100000);
        put(entry, kReligion, fact.religion);
        put(entry, kCulture, fact.culture);
        put(entry, kGoods, fact.goods);
        put(entry, kSuperregion, fact.superregion);
        put(entry, kContinent, fact.continent);
        put(entry, kTradeNode, fact.node);
    }
    put(root, kProvinces, pointers);
    // One past the last pointer, so the distance divided by 8 gives 6 entries, the dummy included.
    // crash_past_the_map counts the provinces this way.
    put(root, kProvinces + 8, pointers + kEntries);
    put(root, kProvinceArray, g_array);

    // The countries, and their tags in the database's buckets (NOR shares SWE's).
    struct CountryFacts {
        int32_t capital;
        int32_t owned[2];
        int32_t owned_count;
        int32_t treasury, stability, prestige, manpower, income;
        uint8_t *religion, *culture;
    };
    // The owned lists repeat the owners of the facts table and have to agree with it: FRA still
    // lists province 4 although SWE controls it. NOR owns nothing and has the dummy entry 0 as its
    // capital.
    const CountryFacts countries[3] = {
        {1, {1, 2}, 2, 150, 1, 25, 12000, 8, protestant, swedish},
        {3, {3, 4}, 2, 420, 2, 40, 45000, 21, catholic, french},
        {0, {}, 0, 10, 0, 0, 3000, 2, protestant, swedish},
    };
    uint8_t* db = make_object(kDatabaseSize);
    auto** by_index = reinterpret_cast<uint8_t**>(make_object(3 * sizeof(uint8_t*)));
    for (int i = 0; i < 3; ++i) {
        const CountryFacts& fact = countries[i];
        uint8_t* country = make_object(kCountrySize);
        put(country, kCountryTag, g_tags[i]);
        put(country, kCapital, fact.capital);
        // Both numbers are copied even when fewer are used; the count decides how many are valid,
        // and it is 0 for NOR.
        auto* owned = reinterpret_cast<int32_t*>(make_object(sizeof fact.owned));
        std::memcpy(owned, fact.owned, sizeof fact.owned);
        put(country, kOwned, owned);
        put(country, kOwnedCount, fact.owned_count);
        put(country, kTreasury, fact.treasury);
        put(country, kStability, fact.stability);
        put(country, kPrestige, fact.prestige);
        put(country, kCountryManpower, fact.manpower);
        put(country, kIncome, fact.income);
        put(country, kCountryReligion, fact.religion);
        put(country, kCountryCulture, fact.culture);
        by_index[i] = country;
        g_countries[i] = country;
        size_t hash = 0;
        // The hash is the sum of the three letters. SWE gives 83 + 87 + 69 = 239 and NOR 78 + 79 +
        // 82 = 239, so both land in bucket 239 & 63 = 47; FRA gives 217 and bucket 25.
        for (int c = 0; c < 3; ++c) hash += static_cast<uint8_t>(kTags[i][c]);
        uint8_t* bucket = db + (hash & kBucketMask) * kBucketStride;
        auto* values = get<uint64_t*>(bucket, kBuckets);
        const int32_t count = get<int32_t>(bucket, kBucketCount);
        // The list is made by the first tag of a bucket and reused by later ones. Its four slots
        // do not grow, but three countries fit even if they all shared a bucket.
        if (values == nullptr) values = reinterpret_cast<uint64_t*>(make_object(4 * 8));
        values[count] = g_tags[i];
        put(bucket, kBuckets, values);
        put(bucket, kBucketCount, count + 1);
    }
    put(db, kCountries, by_index);
    // Published once the buckets and the index are complete, so the global never points at a
    // half-built database from here.
    double_countries_db = db;
    make_script_world(root);
    observe(root, nullptr);
}

// The selection starts without a province or a view; show_province_view adds the view when it is
// first needed.
void furnish_session(uint8_t* session) {
    put(session, kSelection, make_object(0x20));
    uint8_t* holder = make_object(0x20);
    put(holder, kMap, make_object(0x20, double_graphical_map_vtable));
    put(session, kMapHolder, holder);
    furnish_script_session(session);
}

// Writes the entry's address, or null for id 0 or below, to the start of the selection. Larger ids
// are not checked against the campaign's five provinces.
void select_province(uint8_t* session, int32_t id) {
    put<uint8_t*>(get<uint8_t*>(session, kSelection), 0, id > 0 ? province(id) : nullptr);
}

void show_province_view(uint8_t* session, int32_t id, bool open) {
    uint8_t* selection = get<uint8_t*>(session, kSelection);
    uint8_t* view = get<uint8_t*>(selection, kView);
    // The view and its window are made once per session and kept when the view closes, so pointers
    // to them stay valid between calls.
    if (view == nullptr) {
        view = make_object(0xA00);
        put(view, kWindow, make_object(0x200));
        put(selection, kView, view);
    }
    // Unlike the selection, the view stores the dummy entry's address for id 0, not null. The
    // shown province is also set when the view is closed.
    put(view, kShown, province(id));
    put<uint8_t>(get<uint8_t*>(view, kWindow), kWindowPart + kVisible, open ? 1 : 0);
}

// While observing, the played tag becomes "---" with the observer kind and the real tag goes to
// kObserved; both fields change together, so a reader can tell the two states apart by either.
void observe(uint8_t* root, const char* tag) {
    if (tag == nullptr) {
        put(root, offsets::kPlayed, g_tags[0]);
        put<uint64_t>(root, kObserved, 0);
        return;
    }
    put(root, offsets::kPlayed, tag_value("---", 0, kObserverKind));
    for (const uint64_t value : g_tags) {
        // The letters are the first three bytes of the value in memory, so they compare directly.
        // A tag of no campaign country leaves kObserved as it was.
        if (std::memcmp(&value, tag, 3) == 0) put(root, kObserved, value);
    }
}

// Takes 0 to 2 unchecked, and returns null before make_campaign has run.
uint8_t* campaign_country(int index) {
    return g_countries[index];
}

uint64_t campaign_tag(int index) {
    return g_tags[index];
}

}  // namespace trevn::standin

// Provinces lie side by side in columns 100 pixels wide from x = 100, in the band y < 100.
extern "C" int32_t double_province_from_point_body(void*, uint64_t point) {
    // The point arrives as two floats packed into one 64-bit argument, x in the low half and y in
    // the high half.
    float xy[2];
    std::memcpy(xy, &point, sizeof xy);
    // Accepts x from 100 up to but not including 600; everything outside is entry 0, the dummy.
    if (xy[1] < 0 || xy[1] >= 100 || xy[0] < 100 || xy[0] >= 100.0f * trevn::standin::kEntries) {
        return 0;
    }
    // Truncation picks the column: x 100 to just under 200 is province 1, and x 250 gives 2.
    return static_cast<int32_t>(xy[0] / 100);
}
