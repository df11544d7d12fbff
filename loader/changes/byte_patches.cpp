/*
 * Writes a plugin's bytes over game bytes as a change that can be taken back. The patch is copied
 * into the loader's memory, then joined to a site that already carries the same bytes, or placed
 * on an emptied or new site once the overlap check agrees. The site keeps the game's bytes for the
 * removal, and add_change links the patch and applies it, or leaves it pending in an open group.
 */
#include "loader/changes/argument_probes.h"
#include "loader/changes/change_registry.h"

namespace trevn {
namespace {

constexpr size_t kMaxPatch = 4096;

}  // namespace

ChangeStatus ChangeRegistry::patch_bytes(uint32_t owner, const ChangeTarget& target,
                                         const void* bytes, size_t length, uint64_t* id_cell) {
    if (bytes == nullptr || length == 0) return change_status::invalid_argument;
    CopiedTarget copied;
    if (!copy_target(target, copied) || !probe_writable(id_cell))
        return change_status::invalid_argument;

    const TableHold held = hold();
    if (const ChangeStatus status = check_owner(held, owner)) return status;
    const uint64_t address = target.address;
    const std::string label =
        "byte patch " + describe_address(address) + " (" + std::to_string(length) + " B)";
    if (length > kMaxPatch)
        return report(held, owner, change_status::invalid_argument,
                      label + ": longer than the " + std::to_string(kMaxPatch) +
                          " bytes a byte patch may take");
    // The copy comes after the limit, so a huge length from the plugin cannot drive the
    // allocation.
    std::vector<uint8_t> patch;
    if (!copy_plugin_bytes(bytes, length, patch)) return change_status::invalid_argument;
    if (const ChangeStatus status = check_target(held, owner, copied.target, length, "byte patch"))
        return status;

    // Patches with the same bytes share a site; an empty site of the same size is reused.
    ChangeSite* shared = nullptr;
    ChangeSite* empty = nullptr;
    // Comparing the first patch of a chain is enough: a patch joins a filled chain only when its
    // bytes are equal, so all of them match. Different bytes at the same place leave both the
    // shared and the empty site null and go to the overlap check.
    for (const auto& owned : sites_) {
        ChangeSite& site = *owned;
        if (site.kind != ChangeKind::byte_patch || site.address != address || site.length != length)
            continue;
        if (!site.chain.empty() && site.chain.front()->bytes == patch) {
            shared = &site;
            break;
        }
        if (site.chain.empty() && empty == nullptr) empty = &site;
    }
    ChangeSite* site = shared;
    if (site == nullptr) {
        if (const ChangeStatus status = check_overlap(held, owner, nullptr, address, length,
                                                      ChangeKind::byte_patch, label, nullptr))
            return status;
        site = empty;
    }
    // A shared site skips this, because its memory may already hold the patch and its saved bytes
    // must remain the game's.
    if (site == nullptr || site->chain.empty()) {
        // What the game holds there now is its own: the game may have written the bytes since
        // an emptied site saved them, and they are what the last removal must put back.
        std::vector<uint8_t> original(length);
        if (!copy_original_bytes(held, reinterpret_cast<const void*>(address), original.data(),
                                 length))
            return change_status::invalid_argument;
        // The site is added only after the read succeeded, so a failed read leaves no new site in
        // the table.
        if (site == nullptr) site = add_site(held, address, ChangeKind::byte_patch, length);
        site->saved = std::move(original);
    }
    return add_change(held, owner, site, ChangeKind::byte_patch, 0, std::move(patch), label,
                      nullptr, id_cell, nullptr, 0, 0, nullptr);
}

}  // namespace trevn
