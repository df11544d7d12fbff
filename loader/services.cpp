#include "loader/services.h"

#include <cstring>
#include <new>

#include "loader/changes/argument_probes.h"

namespace trevn {
namespace {

// FNV-1a over the name's bytes.
size_t subscribed_bit(std::string_view event, size_t bits) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : event) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash % bits);
}

// Event names short enough to be passed to the callbacks from the stack.
constexpr size_t kStackName = 256;

}  // namespace

bool is_owned_name(std::string_view owner, std::string_view name) {
    if (name.size() <= owner.size() + 1 || !name.starts_with(owner) || name[owner.size()] != '.') {
        return false;
    }
    for (const char c : name.substr(owner.size() + 1)) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

TrevnResult ServiceRegistry::add(std::string_view owner, std::string_view name, uint32_t version,
                                 const void* table) {
    if (table == nullptr || version == 0) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!is_owned_name(owner, name)) return TREVN_ERROR_INVALID_ARGUMENT;
    // The table begins with its size as a 64-bit word; only the low half counts. It is the
    // plugin's memory: read under the guard.
    uint32_t size = 0;
    if (!read_plugin_bytes(table, &size, sizeof size) || size < 4) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    ServiceKey key(std::string(name), version);
    Service service{table, std::string(owner)};
    std::lock_guard<std::mutex> hold(lock_);
    if (services_.contains(key)) return TREVN_ERROR_ALREADY_EXISTS;
    services_.emplace(std::move(key), std::move(service));
    return TREVN_OK;
}

const void* ServiceRegistry::find(std::string_view name, uint32_t version) const {
    ServiceKey key(std::string(name), version);
    std::lock_guard<std::mutex> hold(lock_);
    auto found = services_.find(key);
    return found == services_.end() ? nullptr : found->second.table;
}

TrevnResult ServiceRegistry::subscribe(std::string_view owner, std::string_view event,
                                       TrevnEventFn callback, void* context) {
    if (event.empty() || callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    Subscription subscription{std::make_shared<const std::string>(owner), callback, context};
    std::string name(event);
    const size_t bit = subscribed_bit(event, kSubscribedBits);
    std::lock_guard<std::mutex> hold(lock_);
    auto found = events_.find(name);
    const bool created = found == events_.end();
    if (created) found = events_.try_emplace(std::move(name)).first;
    try {
        if (created) buckets_[bit].push_back(&*found);
        found->second.push_back(std::move(subscription));
    } catch (...) {
        // Out of memory: the maps stay as they were.
        if (created) {
            std::erase(buckets_[bit], &*found);
            events_.erase(found);
        }
        throw;
    }
    subscribed_bits_[bit / 64].fetch_or(uint64_t{1} << (bit % 64), std::memory_order_release);
    return TREVN_OK;
}

void ServiceRegistry::rebuild_subscribed_bits() {
    uint64_t words[kSubscribedBits / 64] = {};
    for (const auto& [name, list] : events_) {
        if (list.empty()) continue;
        const size_t bit = subscribed_bit(name, kSubscribedBits);
        words[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    for (size_t i = 0; i < kSubscribedBits / 64; ++i) {
        subscribed_bits_[i].store(words[i], std::memory_order_release);
    }
}

void ServiceRegistry::Copied::push(const Subscription& subscription) {
    if (count < kInPlace) {
        in_place[count] = subscription;
    } else {
        more.push_back(subscription);
    }
    ++count;
}

void ServiceRegistry::subscriptions_of(std::string_view event, const std::string_view* owner,
                                       Copied& copied) const {
    const size_t bit = subscribed_bit(event, kSubscribedBits);
    if ((subscribed_bits_[bit / 64].load(std::memory_order_acquire) &
         (uint64_t{1} << (bit % 64))) == 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    const EventEntry* found = nullptr;
    for (const EventEntry* entry : buckets_[bit]) {
        if (entry->first == event) {
            found = entry;
            break;
        }
    }
    if (found == nullptr) return;
    for (const Subscription& subscription : found->second) {
        if (owner == nullptr || *subscription.owner == *owner) copied.push(subscription);
    }
}

uint64_t ServiceRegistry::deliver(const Copied& copied, std::string_view event,
                                  const void* payload) {
    if (copied.count == 0) return 0;
    // NUL-terminated for the callbacks; on the stack when it fits.
    char short_name[kStackName];
    std::string long_name;
    const char* name = short_name;
    if (event.size() < kStackName) {
        std::memcpy(short_name, event.data(), event.size());
        short_name[event.size()] = '\0';
    } else {
        long_name.assign(event);
        name = long_name.c_str();
    }
    for (size_t i = 0; i < copied.count; ++i) {
        const Subscription& subscription = copied[i];
        try {
            subscription.callback(name, payload, subscription.context);
        } catch (const SubscriberFailure&) {
            throw;  // from a publish inside the callback: that subscriber is the one to blame
        } catch (const std::bad_alloc&) {
            throw SubscriberFailure(*subscription.owner, std::string(event), true);
        } catch (...) {
            throw SubscriberFailure(*subscription.owner, std::string(event), false);
        }
    }
    return copied.count;
}

uint64_t ServiceRegistry::publish(std::string_view event, const void* payload) {
    Copied copied;
    subscriptions_of(event, nullptr, copied);
    return deliver(copied, event, payload);
}

uint64_t ServiceRegistry::publish_to(std::string_view owner, std::string_view event,
                                     const void* payload) {
    Copied copied;
    subscriptions_of(event, &owner, copied);
    return deliver(copied, event, payload);
}

void ServiceRegistry::drop_owner(std::string_view owner) {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(services_, [&](const auto& entry) { return entry.second.owner == owner; });
    for (auto& [name, list] : events_) {
        std::erase_if(list, [&](const Subscription& s) { return *s.owner == owner; });
    }
    rebuild_subscribed_bits();
}

std::vector<std::string> ServiceRegistry::list() const {
    std::vector<std::string> texts;
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [key, service] : services_) {
        texts.push_back(key.first + " v" + std::to_string(key.second) + " (" + service.owner + ")");
    }
    return texts;
}

std::string subscriber_failure_text(const SubscriberFailure& failure) {
    return failure.owner() + "'s subscriber of " + failure.event() +
           (failure.out_of_memory() ? " ran out of memory" : " failed with an exception");
}

uint64_t publish_guarded(ServiceRegistry& services, const std::string_view* owner,
                         std::string_view event, const void* payload,
                         std::string& failure) noexcept {
    try {
        failure.clear();
        return owner != nullptr ? services.publish_to(*owner, event, payload)
                                : services.publish(event, payload);
    } catch (const SubscriberFailure& subscriber) {
        try {
            failure =
                subscriber_failure_text(subscriber) + "; the subscribers after it were not called";
        } catch (...) {
        }
    } catch (const std::bad_alloc&) {
        try {
            failure = "publishing " + std::string(event) + " ran out of memory";
        } catch (...) {
        }
    } catch (...) {
        try {
            failure = "publishing " + std::string(event) + " failed with an exception";
        } catch (...) {
        }
    }
    return 0;
}

}  // namespace trevn
