#pragma once
// The ironman and multiplayer gate: a plugin or module that changes gameplay does not act in
// an ironman or multiplayer session unless its plugin.toml offers the opt-in for that kind of
// session and the player lists it in trevn.toml. Refused owners are suspended through the
// change registry for the session and resumed when it ends.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "trevn/trevn.h"

namespace trevn {

class ChangeRegistry;
class ServiceRegistry;

// One plugin or module, by its change owner; a module stands as module_as_plugin.
struct GateEntry {
    Manifest manifest;
    uint32_t owner = 0;
    bool suspended = false;  // held suspended by the gate
    bool failed = false;     // its plugin's load failed: not looked at when a session starts
};

// An event for one owner, published once the gate's lock is released.
struct GateEvent {
    std::string owner_id;
    const char* event = "";
};

struct SessionFlags {
    bool ironman = false;
    bool multiplayer = false;
    bool running = false;
};

// Receives the gate's lines: level, source (an owner's id or "trevn") and text.
using GateLogSink =
    std::function<void(TrevnLogLevel level, const std::string& source, const std::string& text)>;

// "ironman", "multiplayer", "ironman, multiplayer" or "neither ironman nor multiplayer".
std::string session_kinds_text(bool ironman, bool multiplayer);

// Why the plugin or module may not act in a session of these flags; empty when it may. An
// ironman refusal comes before a multiplayer one.
std::string session_refusal(const Manifest& manifest, const SessionFlags& flags,
                            const std::vector<std::string>& allow_ironman,
                            const std::vector<std::string>& allow_multiplayer);

// Lock order: the gate's lock before the registry's and the log's; events are published
// only after it is released, so their subscribers may call back into the loader.
class SessionGate {
public:
    SessionGate(ChangeRegistry& registry, ServiceRegistry& services,
                std::vector<std::string> allow_ironman, std::vector<std::string> allow_multiplayer,
                GateLogSink log);
    SessionGate(const SessionGate&) = delete;
    SessionGate& operator=(const SessionGate&) = delete;

    // The start plan's lists, before any plugin is registered.
    void set_allow_lists(std::vector<std::string> allow_ironman,
                         std::vector<std::string> allow_multiplayer);
    // Subscribes to trevn-game.session under the loader's id.
    void subscribe_session();

    // Registers a plugin or module that is on at this start; in a running session a refused
    // one is suspended at once.
    void add(const Manifest& manifest, uint32_t owner);
    void mark_failed(uint32_t owner);
    // The payload of trevn-game.session (a session started or ended, with its flags).
    void on_session(const void* payload);

    SessionFlags flags() const;
    bool suspended(uint32_t owner) const;
    // Suspended, and none of its changes active.
    bool is_out(uint32_t owner) const;

private:
    // With the lock held; the events go into `events`.
    void suspend_entry(GateEntry& entry, const std::string& reason, std::vector<GateEvent>& events);
    void resume_entry(GateEntry& entry, const std::string& reason, std::vector<GateEvent>& events);
    void start_session(bool ironman, bool multiplayer);
    void end_session();
    void publish_events(const std::vector<GateEvent>& events);
    void check_opt_in_entry(const Manifest& manifest, const std::vector<std::string>& list,
                            const char* key, uint32_t offered, const char* word);
    std::string refusal(const Manifest& manifest) const;

    ChangeRegistry& registry_;
    ServiceRegistry& services_;
    std::vector<std::string> allow_ironman_;
    std::vector<std::string> allow_multiplayer_;
    GateLogSink log_;
    mutable std::mutex lock_;
    SessionFlags flags_;
    std::vector<GateEntry> entries_;
};

}  // namespace trevn
