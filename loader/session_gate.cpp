/*
 * Keeps gameplay-changing owners from acting in ironman or multiplayer sessions that do not allow
 * them, by taking their changes out through the change registry until the session ends. A session
 * event reaches on_session, which checks the record and hands it to start_session or end_session.
 * Those walk entries_ under lock_, and add makes the same decision for an owner that registers
 * while a session runs. Suspensions and resumptions are collected as GateEvents and published once
 * the lock is released, since lock_ is not recursive and a subscriber may call back into the gate.
 */
#include "loader/session_gate.h"

#include <algorithm>
#include <cstring>

#include "loader/changes/change_registry.h"
#include "loader/memory.h"
#include "loader/services.h"

namespace trevn {
namespace {

constexpr const char* kSessionEvent = "trevn-game.session";
// The one manifest value that counts as an offer; 0 or a larger number is treated as no offer.
constexpr uint32_t kOptIn = 1;

// Ids are compared exactly, case included, so an empty list allows nobody.
bool lists(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Empty means allowed, and that takes both the plugin's offer and the player's list entry. The
// offer is tested first, so a player is not told to add an id that would change nothing: with
// offered 0 and the id already listed, the answer is still the missing offer.
std::string session_kind_refusal(const Manifest& manifest, uint32_t offered,
                                 const std::vector<std::string>& list, const char* key,
                                 const char* word) {
    if (offered != kOptIn) {
        return std::string("affects gameplay and its plugin.toml does not offer ") + key +
               " = \"opt-in\" (" + word + ")";
    }
    if (lists(list, manifest.id)) return {};
    return std::string("affects gameplay and is not allowed in ") + word + " (add it to " + key +
           " in trevn.toml)";
}

// The fields of TrevnGameSession the gate reads; the game plugin's record goes on after them.
struct SessionPayload {
    // Four 32-bit fields without padding, 16 bytes: on_session copies the record over them byte
    // for byte, so their order and width must match the sender's.
    uint32_t size;
    uint32_t change;
    uint32_t ironman;
    uint32_t multiplayer;
};

// The context is the gate that subscribe_session passed. An exception is stopped here because
// publish would otherwise skip the event's remaining subscribers.
void session_event(const char*, const void* payload, void* context) {
    try {
        static_cast<SessionGate*>(context)->on_session(payload);
    } catch (...) {
        // Out of memory while logging: the session's state is what was reached.
    }
}

}  // namespace

std::string session_kinds_text(bool ironman, bool multiplayer) {
    if (ironman && multiplayer) return "ironman, multiplayer";
    if (ironman) return "ironman";
    if (multiplayer) return "multiplayer";
    return "neither ironman nor multiplayer";
}

// Does not look at flags.running: whether a session is on is for the caller to know.
std::string session_refusal(const Manifest& manifest, const SessionFlags& flags,
                            const std::vector<std::string>& allow_ironman,
                            const std::vector<std::string>& allow_multiplayer) {
    if (!manifest.affects_gameplay) return {};
    if (flags.ironman) {
        std::string text = session_kind_refusal(manifest, manifest.allow_ironman, allow_ironman,
                                                "allow_ironman", "ironman");
        // Passing the ironman test does not settle a session that is also multiplayer. With both
        // flags set and only ironman allowed, the multiplayer refusal below is the answer.
        if (!text.empty()) return text;
    }
    if (flags.multiplayer) {
        return session_kind_refusal(manifest, manifest.allow_multiplayer, allow_multiplayer,
                                    "allow_multiplayer", "multiplayer");
    }
    return {};
}

// The registry and the services are held by reference and must outlive the gate. Nothing arrives
// until subscribe_session is called.
SessionGate::SessionGate(ChangeRegistry& registry, ServiceRegistry& services,
                         std::vector<std::string> allow_ironman,
                         std::vector<std::string> allow_multiplayer, GateLogSink log)
    : registry_(registry),
      services_(services),
      allow_ironman_(std::move(allow_ironman)),
      allow_multiplayer_(std::move(allow_multiplayer)),
      log_(std::move(log)) {}

// Owners already registered are not judged again here; the new lists count from the next add or
// session start.
void SessionGate::set_allow_lists(std::vector<std::string> allow_ironman,
                                  std::vector<std::string> allow_multiplayer) {
    std::lock_guard hold(lock_);
    allow_ironman_ = std::move(allow_ironman);
    allow_multiplayer_ = std::move(allow_multiplayer);
}

void SessionGate::subscribe_session() {
    // The gate's own address becomes the callback's context, so the gate must stay alive as long
    // as this subscription does.
    services_.subscribe("trevn", kSessionEvent, session_event, this);
}

// Takes no lock itself: it reads flags_ and both lists, and its callers add and start_session
// already hold lock_.
std::string SessionGate::refusal(const Manifest& manifest) const {
    return session_refusal(manifest, flags_, allow_ironman_, allow_multiplayer_);
}

// Only warns about a list entry that has no effect; the decision itself stays with
// session_refusal.
void SessionGate::check_opt_in_entry(const Manifest& manifest, const std::vector<std::string>& list,
                                     const char* key, uint32_t offered, const char* word) {
    if (!lists(list, manifest.id)) return;
    if (!manifest.affects_gameplay) {
        log_(TREVN_LOG_WARNING, manifest.id,
             std::string(key) +
                 " in trevn.toml lists it, but it does not affect gameplay: it is never "
                 "suspended, so the entry does nothing");
    } else if (offered != kOptIn) {
        log_(TREVN_LOG_WARNING, manifest.id,
             std::string(key) + " in trevn.toml lists it, but its plugin.toml does not offer " +
                 key + " = \"opt-in\": it stays suspended in " + word);
    }
}

void SessionGate::add(const Manifest& manifest, uint32_t owner) {
    // The lists change only during start-up, before the first plugin is registered.
    check_opt_in_entry(manifest, allow_ironman_, "allow_ironman", manifest.allow_ironman,
                       "ironman");
    check_opt_in_entry(manifest, allow_multiplayer_, "allow_multiplayer",
                       manifest.allow_multiplayer, "multiplayer");
    std::vector<GateEvent> events;
    {
        std::lock_guard hold(lock_);
        entries_.push_back(GateEntry{manifest, owner, false, false});
        // A start_session that has already run did not see this entry, so it is judged here.
        // Without a running session it waits for the next start.
        if (flags_.running) {
            const std::string reason = refusal(entries_.back().manifest);
            if (!reason.empty()) suspend_entry(entries_.back(), reason, events);
        }
    }
    publish_events(events);
}

// Leaves an existing suspension in place: end_session looks only at the suspended flag and still
// resumes a failed owner.
void SessionGate::mark_failed(uint32_t owner) {
    std::lock_guard hold(lock_);
    for (GateEntry& entry : entries_) {
        if (entry.owner == owner) entry.failed = true;
    }
}

void SessionGate::suspend_entry(GateEntry& entry, const std::string& reason,
                                std::vector<GateEvent>& events) {
    bool changed = false;
    const ChangeStatus status = registry_.suspend_owner(entry.owner, &changed);
    // The event is queued only when the registry reports a change, so a call that altered nothing
    // notifies nobody.
    if (changed) events.push_back({entry.manifest.id, TREVN_SUSPENDED_EVENT});
    // Set whatever the status. end_session resumes only entries with this flag, so after a partial
    // suspension the changes already taken out would otherwise stay out.
    entry.suspended = true;
    log_(TREVN_LOG_INFO, entry.manifest.id,
         "suspended: " + reason + "; " + std::to_string(registry_.count_suspended(entry.owner)) +
             " change(s) out of the game");
    if (status != change_status::done) {
        log_(TREVN_LOG_WARNING, entry.manifest.id,
             "suspend: some of its changes could not be taken out (see above); it still counts "
             "in the gameplay fingerprint");
    }
}

void SessionGate::resume_entry(GateEntry& entry, const std::string& reason,
                               std::vector<GateEvent>& events) {
    bool changed = false;
    const ChangeStatus status = registry_.resume_owner(entry.owner, &changed);
    if (changed) events.push_back({entry.manifest.id, TREVN_RESUMED_EVENT});
    // Cleared whatever the status, so that the next refused start suspends the owner afresh
    // instead of merely counting it.
    entry.suspended = false;
    log_(TREVN_LOG_INFO, entry.manifest.id,
         "resumed: " + reason + "; " + std::to_string(registry_.count_active(entry.owner)) +
             " change(s) back");
    if (status != change_status::done) {
        log_(TREVN_LOG_WARNING, entry.manifest.id,
             "resume: some of its changes could not be put back (see above)");
    }
}

void SessionGate::on_session(const void* payload) {
    // Zeroed so that a null or unreadable payload leaves size at 0 and fails the size test below.
    SessionPayload session{};
    // The game plugin's record: read only as far as the gate needs and only when it is there.
    if (payload != nullptr && is_readable_memory(payload, sizeof(uint32_t))) {
        std::memcpy(&session.size, payload, sizeof(uint32_t));
    }
    // The size word is read before the rest because a shorter record may end early. A size of 12
    // is refused, while 24 passes and only its first 16 bytes are copied. A null payload stops at
    // the size test.
    if (session.size < sizeof(SessionPayload) ||
        !is_readable_memory(payload, sizeof(SessionPayload))) {
        log_(TREVN_LOG_WARNING, "trevn",
             std::string(kSessionEvent) + " without a valid payload: ignored");
        return;
    }
    std::memcpy(&session, payload, sizeof(session));
    if (session.change == 1) {
        start_session(session.ironman != 0, session.multiplayer != 0);
    } else if (session.change == 2) {
        end_session();
    } else {
        log_(TREVN_LOG_WARNING, "trevn",
             std::string(kSessionEvent) + " with unknown change " + std::to_string(session.change) +
                 ": ignored");
    }
}

void SessionGate::start_session(bool ironman, bool multiplayer) {
    std::vector<GateEvent> events;
    {
        std::lock_guard hold(lock_);
        // Set before the walk, because refusal reads these flags for each entry.
        flags_ = {ironman, multiplayer, true};
        const std::string kinds = session_kinds_text(ironman, multiplayer);
        uint64_t refused = 0;
        uint64_t allowed = 0;
        for (GateEntry& entry : entries_) {
            if (entry.failed || !entry.manifest.affects_gameplay) continue;
            const std::string reason = refusal(entry.manifest);
            if (!reason.empty()) {
                ++refused;
                // One that stays suspended from an earlier start is counted, not logged again.
                if (!entry.suspended) suspend_entry(entry, reason, events);
                continue;
            }
            if (ironman || multiplayer) {
                log_(TREVN_LOG_INFO, entry.manifest.id,
                     "stays active: the player allows it in " + kinds);
                ++allowed;
            }
            // Reached when one start follows another without an end between them: an owner
            // suspended for an ironman session comes back if the next start has neither flag.
            if (entry.suspended) resume_entry(entry, "the new session allows it", events);
        }
        log_(TREVN_LOG_INFO, "trevn",
             "game session started (" + kinds + "): " + std::to_string(refused) +
                 " gameplay plugin(s) or module(s) suspended, " + std::to_string(allowed) +
                 " allowed by the player");
    }
    publish_events(events);
}

void SessionGate::end_session() {
    std::vector<GateEvent> events;
    {
        std::lock_guard hold(lock_);
        // An end with no session running, such as a second end in a row, resumes and logs nothing.
        if (!flags_.running) return;
        flags_.running = false;
        uint64_t resumed = 0;
        for (GateEntry& entry : entries_) {
            if (!entry.suspended) continue;
            resume_entry(entry, "the session ended", events);
            ++resumed;
        }
        log_(TREVN_LOG_INFO, "trevn",
             "game session ended: " + std::to_string(resumed) + " plugin(s) resumed");
    }
    publish_events(events);
}

// Each event on its own: a subscriber that throws ends only the publish of its own event.
void SessionGate::publish_events(const std::vector<GateEvent>& events) {
    for (const GateEvent& event : events) {
        // Passed by address so that only this owner's subscriptions are called; a null pointer
        // would send the event to every subscriber.
        const std::string_view owner = event.owner_id;
        std::string failure;
        publish_guarded(services_, &owner, event.event, nullptr, failure);
        if (!failure.empty()) log_(TREVN_LOG_ERROR, "trevn", failure);
    }
}

SessionFlags SessionGate::flags() const {
    std::lock_guard hold(lock_);
    return flags_;
}

bool SessionGate::suspended(uint32_t owner) const {
    std::lock_guard hold(lock_);
    for (const GateEntry& entry : entries_) {
        if (entry.owner == owner) return entry.suspended;
    }
    // An owner that was never added counts as not suspended.
    return false;
}

// Stricter than suspended: if one change could not be taken out and is still active, suspended
// answers true and this answers false.
bool SessionGate::is_out(uint32_t owner) const {
    std::lock_guard hold(lock_);
    for (const GateEntry& entry : entries_) {
        if (entry.owner == owner) {
            return entry.suspended && registry_.count_active(owner) == 0;
        }
    }
    return false;
}

}  // namespace trevn
