#pragma once
// Services and events: the one process-wide place where plugins, and the loader, offer
// function tables to each other and send each other named notifications.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trevn/trevn.h"

namespace trevn {

// True when the name is the owner id, ".", then one or more of a-z, 0-9, "_", "." and "-".
bool is_owned_name(std::string_view owner, std::string_view name);

// What an exception that left a subscriber's callback becomes as it leaves publish: who
// subscribed, to which event, and whether it was an allocation failure, so that whoever
// catches it can name the subscriber to blame for the ones it kept from being called.
class SubscriberFailure : public std::exception {
public:
    SubscriberFailure(std::string owner, std::string event, bool out_of_memory)
        : owner_(std::move(owner)), event_(std::move(event)), out_of_memory_(out_of_memory) {}
    const char* what() const noexcept override { return "a subscriber failed with an exception"; }
    const std::string& owner() const { return owner_; }
    const std::string& event() const { return event_; }
    bool out_of_memory() const { return out_of_memory_; }

private:
    std::string owner_;
    std::string event_;
    bool out_of_memory_ = false;
};

// "<owner>'s subscriber of <event> failed with an exception" (or "ran out of memory").
std::string subscriber_failure_text(const SubscriberFailure& failure);

// Services by exact name and version, and events with their subscribers in the order they
// subscribed. Logs nothing: refusals are answers, logged by the caller. No callback ever runs
// under the lock, so a subscriber may subscribe, publish or look services up itself.
class ServiceRegistry {
public:
    // 1 for a null table, version 0, a name the owner does not own or a table whose size
    // word (its low 32 bits) is below 4 or cannot be read; 12 when the name and version exist
    // under any owner.
    TrevnResult add(std::string_view owner, std::string_view name, uint32_t version,
                    const void* table);
    // The table of exactly that name and version, or null.
    const void* find(std::string_view name, uint32_t version) const;
    // 1 for an empty event name or a null callback.
    TrevnResult subscribe(std::string_view owner, std::string_view event, TrevnEventFn callback,
                          void* context);
    // Calls, on this thread, every subscription the event had when the call began, in order;
    // answers how many. An exception from a callback leaves publish as a SubscriberFailure
    // (one from a publish nested inside the callback stays as it was), and the rest are
    // skipped.
    uint64_t publish(std::string_view event, const void* payload);
    // The same, for the subscriptions of exactly that owner id.
    uint64_t publish_to(std::string_view owner, std::string_view event, const void* payload);
    // Every service registered under the owner id and every subscription it owns.
    void drop_owner(std::string_view owner);
    // name + " v" + version + " (" + owner + ")" per service, by name then version.
    std::vector<std::string> list() const;

private:
    // The owner's id is shared, so that copying the subscriptions for a publish allocates
    // nothing per subscriber.
    struct Subscription {
        std::shared_ptr<const std::string> owner;
        TrevnEventFn callback = nullptr;
        void* context = nullptr;
    };
    struct Service {
        const void* table = nullptr;
        std::string owner;
    };
    using ServiceKey = std::pair<std::string, uint32_t>;

    // The subscriptions one publish calls: the first few in place, so that a publish of an
    // event with a subscriber or two, as every frame has, allocates nothing.
    struct Copied {
        static constexpr size_t kInPlace = 4;
        std::array<Subscription, kInPlace> in_place;
        std::vector<Subscription> more;
        size_t count = 0;
        void push(const Subscription& subscription);
        const Subscription& operator[](size_t index) const {
            return index < kInPlace ? in_place[index] : more[index - kInPlace];
        }
    };

    void subscriptions_of(std::string_view event, const std::string_view* owner,
                          Copied& copied) const;
    static uint64_t deliver(const Copied& copied, std::string_view event, const void* payload);
    // With the lock held: the bits of every event that has a subscription.
    void rebuild_subscribed_bits();

    // One bit per hash of an event name, set while an event of that hash has a subscription:
    // most events published every frame have none, and a clear bit answers them without the
    // lock, the map or an allocation. Set under the lock before subscribe returns, so a
    // publish that begins after a subscribe sees it.
    static constexpr size_t kSubscribedBits = 256;
    std::array<std::atomic<uint64_t>, kSubscribedBits / 64> subscribed_bits_{};
    mutable std::mutex lock_;
    // std::string compares bytes as unsigned over the shorter length, then by length.
    std::map<ServiceKey, Service> services_;
    std::map<std::string, std::vector<Subscription>, std::less<>> events_;
    // The events by the bit of their name, each an entry of events_ (whose entries stay where
    // they are until erased): a publish compares the names of one bucket, usually one name,
    // instead of walking the tree's nodes, each a cache miss in a frame that starts cold.
    using EventEntry = decltype(events_)::value_type;
    std::array<std::vector<const EventEntry*>, kSubscribedBits> buckets_;
};

// Publishes one of the loader's own events (to every subscriber, or to those of `owner` when
// it is not null). Whatever is thrown, by a subscriber or by the registry, ends that publish
// and goes no further: the loader's own work after it goes on. `failure` then says what
// happened, for the caller's log; it is empty when every subscriber returned.
uint64_t publish_guarded(ServiceRegistry& services, const std::string_view* owner,
                         std::string_view event, const void* payload,
                         std::string& failure) noexcept;

}  // namespace trevn
