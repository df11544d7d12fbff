/*
 * Compares the code ranges of each pair of check reports and makes one note per pair that clashes.
 * The note's text describes the first clash in full and only counts the others, and its problem
 * points at the symbol's line in the first plugin's symbols file. Null reports are passed over.
 */
#include <cinttypes>
#include <cstdio>

#include "manager/environment/diagnosis.h"

namespace trevn::manager {
namespace {

std::string hex_rva(std::uint32_t rva) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(rva));
    return text;
}

bool overlaps(const cli::CodeRange& a, const cli::CodeRange& b) {
    // Unsigned 32-bit sums, as the loader computes its ranges; the same start is one hook
    // point shared on purpose, not a clash.
    const std::uint32_t a_end = a.rva + a.size;
    const std::uint32_t b_end = b.rva + b.size;
    // Ranges are half open: 0x1000 with size 0x10 ends at 0x1010, so one starting at 0x1010 does
    // not overlap it and one starting at 0x100F does.
    return a.rva < b_end && b.rva < a_end && a.rva != b.rva;
}

std::string symbols_file_text(const cli::CheckReport& report) {
    if (!report.manifest) return {};
    return normal_path_text(report.manifest->folder / std::filesystem::path(
                                                          report.manifest->symbols));
}

}  // namespace

std::vector<OverlapNote> symbol_overlap_notes(const std::vector<const cli::CheckReport*>& reports) {
    std::vector<OverlapNote> notes;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // Starting at i + 1 visits each pair once, so the note is filed against the plugin that
        // comes earlier in the list.
        for (std::size_t j = i + 1; j < reports.size(); ++j) {
            const cli::CheckReport* a = reports[i];
            const cli::CheckReport* b = reports[j];
            if (a == nullptr || b == nullptr) continue;
            std::uint64_t count = 0;
            const cli::CodeRange* first_a = nullptr;
            const cli::CodeRange* first_b = nullptr;
            for (const cli::CodeRange& range_a : a->code_ranges) {
                for (const cli::CodeRange& range_b : b->code_ranges) {
                    if (!overlaps(range_a, range_b)) continue;
                    // Only the first clash is kept, as pointers into the reports; the loops go on
                    // for the count.
                    if (count++ == 0) {
                        first_a = &range_a;
                        first_b = &range_b;
                    }
                }
            }
            if (count == 0) continue;
            std::string text = "code range of symbol " + first_a->name + " (rva " +
                               hex_rva(first_a->rva) + ", " + std::to_string(first_a->size) +
                               " byte(s)) overlaps symbol " + first_b->name + " of plugin " +
                               b->plugin_id + " (rva " + hex_rva(first_b->rva) + ", " +
                               std::to_string(first_b->size) +
                               " byte(s)); if both change those bytes, the second change is "
                               "refused at load";
            // The first clash is already described, so a count of 3 adds "and 2 more".
            if (count > 1) {
                text += " (and " + std::to_string(count - 1) + " more overlapping range(s) with " +
                        b->plugin_id + ")";
            }
            notes.push_back(OverlapNote{a->plugin_id, b->plugin_id,
                                        Problem{symbols_file_text(*a), first_a->line, text}});
        }
    }
    return notes;
}

}  // namespace trevn::manager
