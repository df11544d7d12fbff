/*
 * Checks the declared symbols of a symbols file against an image and turns the outcome into
 * messages. verify_symbols hands each declaration that is not absent to verify_one, which finds
 * its address, compares the bytes or their digest, follows the pointer and reads the values,
 * stopping at the first problem. Two SymbolsFile methods that change declarations live here as
 * well. select_build copies one build's entry into the fields verify_one reads, so it has to run
 * before verification; take_resolved_values runs after it and puts the image's bytes into
 * declarations that had only a digest.
 */
#include "core/image/symbol_check.h"

#include <algorithm>
#include <cstdio>

#include "core/base/text.h"
#include "core/image/image_hash.h"
#include "core/image/le_bytes.h"

namespace trevn {
namespace {

// Verifies one declaration; answers the problem text, empty when it holds.
std::string verify_one(const SymbolDecl& decl, const ImageSections& sections, VerifiedSymbol& out) {
    std::string label = "symbol " + decl.name;
    std::uint32_t rva = 0;
    if (decl.rva) {
        rva = *decl.rva;
        label += " (rva " + hex_text(rva) + ")";
    } else {
        std::string error;
        const std::optional<std::uint32_t> found = sections.find_export(decl.export_name, error);
        if (!found) {
            if (!error.empty()) return label + ": " + error;
            return label + ": export " + decl.export_name + " not found in the image";
        }
        rva = *found;
        label += " (export " + decl.export_name + ", rva " + hex_text(rva) + ")";
    }

    // The longest need decides: 3 pattern bytes together with points_to give 8. The floor of 1
    // means that a symbol with neither still has its address checked to lie in a section.
    const std::size_t n = std::max<std::size_t>({decl.bytes.size(), decl.points_to ? 8u : 0u, 1u});
    const ImageSection* section = sections.find_section(rva, static_cast<std::uint32_t>(n));
    if (!section) {
        return label + ": " + std::to_string(n) + " B do not lie inside one section of the image";
    }
    if (decl.memory && *decl.memory != section->kind) {
        return label + ": declared " + memory_kind_name(*decl.memory) + " memory, section " +
               section->name + " is " + memory_kind_name(section->kind);
    }

    std::vector<std::uint8_t> found;
    if (!decl.bytes.empty()) {
        found.resize(decl.bytes.size());
        if (!sections.reader || !sections.reader->read(rva, found.data(), found.size())) {
            return label + ": the bytes cannot be read";
        }
        if (!decl.sha256.empty()) {
            // Skipped bytes are zeroed before hashing, so the declared digest must be taken over
            // the same zeros. The work is done on a copy because the values below, and out.bytes,
            // need the bytes as the image holds them.
            std::vector<std::uint8_t> covered = found;
            for (std::size_t i = 0; i < covered.size(); ++i) {
                if (decl.mask[i] == 0x00) covered[i] = 0x00;
            }
            const std::string digest =
                sha256_hex(covered.data(), static_cast<std::uint32_t>(covered.size()));
            // This compares text, so letter case counts; the parser has already put the declared
            // digest in upper case.
            if (digest != decl.sha256) {
                return label + ": the " + std::to_string(covered.size()) +
                       " bytes there have SHA-256 " + digest + ", expected " + decl.sha256;
            }
        } else {
            for (std::size_t i = 0; i < found.size(); ++i) {
                // A mask of 0x00 makes both sides 0 and matches whatever is there; 0xFF asks for
                // equality. Only the first difference is reported.
                if ((found[i] & decl.mask[i]) != (decl.bytes[i] & decl.mask[i])) {
                    char text[96];
                    std::snprintf(text, sizeof text,
                                  ": byte +0x%zX (rva 0x%llX) expected 0x%02X, found 0x%02X", i,
                                  static_cast<unsigned long long>(rva) + i, decl.bytes[i],
                                  found[i]);
                    return label + text;
                }
            }
        }
    }

    if (decl.points_to) {
        std::uint8_t pointer_bytes[8];
        if (!sections.reader || !sections.reader->read(rva, pointer_bytes, sizeof pointer_bytes)) {
            return label + ": the pointer cannot be read";
        }
        const std::uint64_t pointer = load_u64(pointer_bytes);
        const std::uint64_t base = sections.reader->image_base();
        // The slot holds an absolute address while points_to is an RVA: with a base of
        // 0x140000000, a points_to of 0x2000 expects 0x140002000.
        if (pointer != base + *decl.points_to) {
            // The order of the tests matters: below the base, the unsigned subtraction would wrap
            // to a huge number.
            const std::string where = pointer >= base && pointer - base < sections.size_of_image
                                          ? "rva " + hex_text(pointer - base)
                                          : hex_text(pointer) + " (outside the image)";
            return label + ": points to " + where + ", expected rva " + hex_text(*decl.points_to);
        }
    }

    std::vector<ResolvedValue> values;
    for (const SymbolValue& value : decl.values) {
        // The parser made sure every value lies on fixed bytes inside the declared ones.
        const std::size_t n_value = value.rip_relative != 0 ? 4 : value.size;
        if (std::size_t{value.at} + n_value > found.size()) {
            return label + ": value " + value.name + " points outside the image";
        }
        std::uint64_t result = load_le(found.data() + value.at, n_value);
        if (value.rip_relative != 0) {
            // The displacement is signed and counts from the end of the instruction, which lies
            // rip_relative bytes after the symbol. With rva 0x1000, rip_relative 7 and a stored
            // 0xFFFFFFF0 (-16) the target is 0xFF7. Signed 64-bit arithmetic lets a target before
            // the image show up as negative.
            const std::int64_t target =
                std::int64_t{rva} + value.rip_relative +
                static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
            if (target < 0 || target >= std::int64_t{sections.size_of_image}) {
                return label + ": value " + value.name + " points outside the image";
            }
            result = static_cast<std::uint64_t>(target);
        }
        // For a rip_relative value, `is` is compared with the RVA worked out above, not with the
        // stored displacement.
        if (value.is && result != *value.is) {
            return label + ": value " + value.name + " is " + hex_text(result) + ", declared " +
                   hex_text(*value.is);
        }
        values.push_back({value.name, result});
    }

    // `out` is written only after every check has passed, which is what leaves a failed symbol
    // with its zero values.
    out.rva = rva;
    out.values = std::move(values);
    out.section_kind = section->kind;
    if (!decl.sha256.empty()) out.bytes = std::move(found);
    return {};
}

}  // namespace

std::string join_comma(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += ", ";
        joined += text;
    }
    return joined;
}

i18n::Message build_mismatch_message(const SymbolsFile& file, const std::string& game_build) {
    // With fewer than two builds the single form is used, and an empty list gives an empty text
    // instead of reading the front of nothing.
    if (file.builds.size() >= 2) {
        return i18n::coded_with_texts("symbols_builds", {join_comma(file.builds), game_build});
    }
    return i18n::coded_with_texts(
        "symbols_build", {file.builds.empty() ? std::string() : file.builds.front(), game_build});
}

SymbolCheck verify_symbols(const SymbolsFile& file, const ImageSections& sections) {
    SymbolCheck check;
    check.symbols.reserve(file.symbols.size());
    for (const SymbolDecl& decl : file.symbols) {
        // An entry is added for absent and failing symbols too; skipping one would shift the later
        // entries away from their ids.
        VerifiedSymbol& verified = check.symbols.emplace_back();
        if (decl.absent) {
            verified.absent = true;
            continue;
        }
        std::string problem = verify_one(decl, sections, verified);
        if (!problem.empty()) {
            check.problems.push_back(std::move(problem));
            // Runs parallel to `problems`: the same index gives the text and the id of the symbol
            // it is about.
            check.problem_symbols.push_back(decl.id);
        }
    }
    return check;
}

i18n::Message symbol_mismatch_message(const std::vector<std::string>& problems) {
    if (problems.size() >= 2) {
        // The count leaves out the problem that is shown: three problems give "2".
        return i18n::coded_with_texts("symbol_mismatch_more",
                                      {problems.front(), std::to_string(problems.size() - 1)});
    }
    return i18n::coded_with_texts("symbol_mismatch",
                                  {problems.empty() ? std::string() : problems.front()});
}

// An unlisted id answers false and changes nothing. Position in `builds` is also the position in
// each declaration's own `builds`, so one index serves all symbols. Selecting again overwrites
// bytes that take_resolved_values had filled in.
bool SymbolsFile::select_build(const std::string& build_id) {
    const auto it = std::find(builds.begin(), builds.end(), build_id);
    if (it == builds.end()) return false;
    const std::size_t index = static_cast<std::size_t>(it - builds.begin());
    for (SymbolDecl& decl : symbols) {
        if (index >= decl.builds.size()) continue;
        const SymbolBuild& entry = decl.builds[index];
        decl.build_line = entry.line;
        decl.absent = entry.absent;
        decl.rva = entry.rva;
        decl.bytes = entry.bytes;
        decl.mask = entry.mask;
        decl.sha256 = entry.sha256;
        decl.points_to = entry.points_to;
    }
    build = build_id;
    return true;
}

// A declaration made by digest carries zeros as its bytes until this replaces them. Symbols that
// failed or are absent have no bytes in `verified` and keep what they had; the mask is left alone.
void SymbolsFile::take_resolved_values(const std::vector<VerifiedSymbol>& verified) {
    for (SymbolDecl& decl : symbols) {
        if (decl.sha256.empty() || decl.id >= verified.size()) continue;
        const VerifiedSymbol& found = verified[decl.id];
        if (!found.bytes.empty()) decl.bytes = found.bytes;
    }
}

}  // namespace trevn
