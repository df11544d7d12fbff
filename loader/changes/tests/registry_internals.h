#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "loader/changes/change_registry.h"

namespace trevn {

// The tests' white-box view of a registry's records, read once the operation under test has
// returned.
struct RegistryInternals {
    static ChangeSite& site(const ChangeRegistry& registry, size_t index) {
        return *registry.sites_.at(index);
    }
    static size_t site_count(const ChangeRegistry& registry) { return registry.sites_.size(); }
    static Change& change(const ChangeRegistry& registry, uint64_t id) {
        return *registry.changes_.at(id - 1);
    }
    static size_t change_count(const ChangeRegistry& registry) { return registry.changes_.size(); }
    static const std::vector<uint8_t*>& context_stubs(const ChangeRegistry& registry) {
        return registry.context_stubs_;
    }
    static const std::vector<StubBlock>& stub_blocks(const ChangeRegistry& registry) {
        return registry.stub_blocks_;
    }
};

}  // namespace trevn
