#pragma once
// A plugin's settings at run time: for each declared setting the value in effect at this
// start (environment, else the player's values file, else the default), which the plugin
// reads through the host table, and the saved value, which the next start will use.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/setting_value.h"
#include "core/formats/settings_schema.h"
#include "trevn/trevn.h"

namespace trevn {

// What the host table reads of one setting: each word is stored in one piece, so a reader
// without the lock sees the old or the new word, never a mix.
struct SettingSlot {
    std::atomic<int64_t> integer{0};    // bool (0/1), int, enum option index, key code
    std::atomic<double> number{0.0};    // float, or an int as a double
    std::atomic<const char*> text{""};  // enum option name, string, key chord text
    // Every text this slot has handed out; none is freed before the object, so a pointer a
    // plugin kept stays valid.
    std::vector<std::unique_ptr<std::string>> owned_texts;
    std::vector<std::pair<TrevnSettingFn, void*>> subscribers;
};

// The answer to a change of a setting.
struct SettingStoreResult {
    TrevnResult status = TREVN_OK;  // 1 the value was refused, 2 no such setting
    std::string text;               // the refusal, or why the values file was not written
    bool applied = false;           // the value in effect changed at once
    bool written = false;           // the values file was written
    uint64_t subscribers_called = 0;
};

struct SettingsLogLine {
    TrevnLogLevel level = TREVN_LOG_INFO;
    std::string text;
};

// Environment variables that several settings map to, with the text naming them all
// ("a.x, b.y and c.z"); a variable in this map says nothing about any one of them.
using SharedSettingVariables = std::map<std::string, std::string, std::less<>>;

// Over the (plugin id, schema) pairs of every plugin whose settings are set up at this start.
SharedSettingVariables shared_setting_variables(
    const std::vector<std::pair<std::string, const SettingsSchema*>>& plugins);

// The value of an environment variable as UTF-8, or nothing when it is not set (an empty
// value answers an empty text).
std::optional<std::string> environment_text(std::string_view name);

// A lookup of environment variables in place of the process's own (tests give one).
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The part of a value that the declaration's type uses; the others are cleared.
SettingValue typed_value(const SettingDecl& decl, const SettingValue& value);

// One per plugin with settings, set up once before any plugin runs and kept for the life of
// the process. The slot reads take no lock; everything else takes the object's one mutex,
// and no subscriber is called while it is held.
class PluginSettings {
public:
    PluginSettings() = default;
    PluginSettings(const PluginSettings&) = delete;
    PluginSettings& operator=(const PluginSettings&) = delete;

    // Reads the values file and the environment; answers the lines for the caller to log.
    // `environment` empty: the process's environment.
    std::vector<SettingsLogLine> set_up(SettingsSchema schema, std::filesystem::path values_file,
                                        const std::string& plugin_id,
                                        const EnvironmentLookup& environment,
                                        const SharedSettingVariables& shared);
    // For a plugin that does not run at this start: changes reach only the saved values.
    void mark_not_running();

    size_t size() const { return slots_.size(); }
    const SettingsSchema& schema() const { return schema_; }
    // The set-up's warnings about where values came from; written only by the set-up.
    const std::vector<std::string>& notes() const { return notes_; }

    std::optional<SettingValue> value_in_effect(TrevnSetting id) const;
    std::optional<SettingValue> saved_value(TrevnSetting id) const;

    // Saves the value for the next start and, unless the setting needs a restart or the
    // plugin does not run, puts it in effect and tells the subscribers (after the lock). The
    // values file is written outside the lock, which the readers of values take: a write that
    // waits for a file another program holds keeps no reader waiting.
    SettingStoreResult store(TrevnSetting id, const SettingValue& value);
    // The value as the player types it.
    SettingStoreResult set_text(TrevnSetting id, std::string_view text);
    SettingStoreResult reset(TrevnSetting id);

    // Writes the values file when a stored value is not in it yet: one whose write failed, or
    // one stored while the process ends. True when the file holds every stored value.
    bool save_unsaved(std::string& error);
    // Whether a stored value is not in the values file yet (a store writing it now counts).
    bool has_unsaved() const;

    // 2 for an unknown id, 3 for a setting that needs a restart, 1 for a null callback.
    TrevnResult subscribe(TrevnSetting id, TrevnSettingFn callback, void* context);
    void drop_subscriptions();

    // For the host table: no lock, no allocation.
    bool slot_bool(TrevnSetting id) const;
    int64_t slot_int(TrevnSetting id) const;
    double slot_float(TrevnSetting id) const;
    const char* slot_string(TrevnSetting id) const;

private:
    // With the lock held (or during the set-up).
    void fill_slot(TrevnSetting id);
    // Writes the newest saved values unless the file holds them already; takes write_lock_,
    // then the lock for the copy of the values only.
    bool write_values_file(std::string& error);

    SettingsSchema schema_;
    std::filesystem::path values_file_;
    std::vector<std::unique_ptr<SettingSlot>> slots_;
    std::vector<SettingValue> in_effect_;
    std::vector<SettingValue> saved_;
    std::vector<std::string> notes_;
    bool not_running_ = false;
    // Changes stored, and the change the values file holds (both under lock_): a write takes
    // the newest values, so of two stores in a row the file keeps the later one, whichever
    // write ends last.
    uint64_t stored_ = 0;
    uint64_t written_ = 0;
    mutable std::mutex lock_;
    // Serialises the writes of the values file; taken before lock_, never under it.
    std::mutex write_lock_;
};

}  // namespace trevn
