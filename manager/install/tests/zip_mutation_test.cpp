// Damaged archives: seed zips mutated thousands of times (bit flips, cuts, forged counts,
// offsets and sizes). Each mutant opens and unpacks every entry, or fails with a text; none
// crashes, hangs or allocates more than what its entries declare.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/tests/temp_folder.h"
#include "manager/install/tests/zip_writer.h"
#include "manager/install/zip_archive.h"

namespace {

// The largest single request to operator new since the last reset.
std::atomic<std::size_t> g_largest_allocation{0};

void note_allocation(std::size_t size) {
    std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    note_allocation(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    note_allocation(size);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace trevn::manager {
namespace {

using test::make_zip;
using test::zip_file;
using test::ZipItem;

// What opening can allocate without looking at declared sizes: names and the entry lists
// of at most 4096 entries.
constexpr std::size_t kOpenAllocationBound = 1 << 20;

std::vector<std::string> seed_zips() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of a plugin's readme\n";
    ZipItem folder = zip_file("trevn/plugins/x/", "", 0);
    ZipItem utf8 = zip_file("trevn/plugins/x/translations/caf\xC3\xA9.toml", "name = \"x\"\n");
    utf8.flags = 0x0800;
    ZipItem wide = zip_file("big/wide.bin", std::string(70000, 'w'));
    wide.zip64 = true;
    ZipItem shared = zip_file("big/wid2.bin", std::string(70000, 'w'));
    shared.shares_data_of = 0;
    std::vector<std::string> seeds;
    seeds.push_back(make_zip({folder, zip_file("trevn/plugins/x/plugin.toml", "id = \"x\"\n", 0),
                              zip_file("trevn/plugins/x/README.md", text), utf8}));
    seeds.push_back(make_zip({wide, shared, zip_file("plugins\\y\\a.dll", text.substr(0, 999))}));
    // As cmake -E tar writes them: data descriptors and extra fields.
    if (auto tar_made = test::TempFolder::read(TREVN_TAR_MADE_ZIP)) seeds.push_back(*tar_made);
    return seeds;
}

// The offsets of every 4-byte zip signature: where the structures start.
std::vector<std::size_t> record_starts(const std::string& zip) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] >= 1 && zip[i + 2] <= 8) {
            starts.push_back(i);
        }
    }
    return starts;
}

void put_le(std::string& zip, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes && at + i < zip.size(); ++i) {
        zip[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A value for a forged count, offset or size: small, near a limit, or anything.
std::uint64_t forged_value(std::mt19937& random) {
    switch (random() % 6) {
        case 0:
            return random() % 16;
        case 1:
            return 0xFFFFFFFFu - random() % 4;
        case 2:
            return 134217728 - 8 + random() % 16;  // around the entry limit
        case 3:
            return random() % 200000;
        default:
            return random();
    }
}

std::string mutate(const std::string& seed, std::mt19937& random) {
    std::string zip = seed;
    const std::vector<std::size_t> starts = record_starts(zip);
    const int kind = static_cast<int>(random() % 5);
    if (kind == 0 || starts.empty()) {
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            zip[random() % zip.size()] ^= static_cast<char>(1 << (random() % 8));
        }
    } else if (kind == 1) {
        zip.resize(random() % zip.size());
    } else {
        // A field of a header: counts, sizes and offsets lie in the first 46 bytes.
        const std::size_t start = starts[random() % starts.size()];
        const std::size_t field = start + 4 + (random() % 21) * 2;
        const int width = kind == 2 ? 2 : kind == 3 ? 4 : 8;
        put_le(zip, field, forged_value(random), width);
    }
    return zip;
}

TEST(ZipMutation, DamagedArchivesFailWithATextOrUnpack) {
    const std::vector<std::string> seeds = seed_zips();
    ASSERT_EQ(seeds.size(), 3u) << "the zip made by cmake -E tar is missing";
    constexpr int kMutantsPerSeed = 2500;
    std::mt19937 random(20240501);
    int opened = 0;
    int entries_read = 0;
    double slowest_ms = 0;
    const auto all_start = std::chrono::steady_clock::now();
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        for (int n = 0; n < kMutantsPerSeed; ++n) {
            std::string bytes = mutate(seeds[s], random);
            SCOPED_TRACE("seed zip " + std::to_string(s) + ", mutant " + std::to_string(n));
            const auto start = std::chrono::steady_clock::now();

            std::string error;
            g_largest_allocation = 0;
            std::optional<ZipArchive> archive = ZipArchive::open(std::move(bytes), error);
            EXPECT_LE(g_largest_allocation.load(), kOpenAllocationBound);
            if (!archive) {
                EXPECT_FALSE(error.empty());
            } else {
                ++opened;
                for (const ZipEntry& entry : archive->entries()) {
                    error.clear();
                    g_largest_allocation = 0;
                    const std::optional<std::string> data = archive->read(entry, error);
                    // Unpacking allocates the declared size and the texts of a failure.
                    EXPECT_LE(g_largest_allocation.load(), entry.size + 4096);
                    if (data) {
                        EXPECT_EQ(data->size(), entry.size);
                        ++entries_read;
                    } else {
                        EXPECT_FALSE(error.empty());
                    }
                }
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            slowest_ms = std::max(slowest_ms, ms);
        }
    }
    const double total_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - all_start).count();
    std::printf(
        "%d mutants of %zu seed zips in %.1f s (slowest %.0f ms); %d opened, %d entries "
        "unpacked\n",
        static_cast<int>(seeds.size()) * kMutantsPerSeed, seeds.size(), total_s, slowest_ms, opened,
        entries_read);
    // Some mutants must get past the checks, or the loop would only test the first one.
    EXPECT_GT(opened, 0);
    EXPECT_GT(entries_read, 0);
}

}  // namespace
}  // namespace trevn::manager
