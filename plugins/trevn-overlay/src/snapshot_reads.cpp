// What the overlay reads of the loader's state, slot by slot.
#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>

#include "control_slots.h"
#include "overlay_state.h"
#include "panel_registry.h"
#include "plugin_texts.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay {

namespace {

// The table grew in steps, each adding a group of slots that belong together (plugins from
// mods, the language, translations, modules, switches, next starts): a slot counts only with
// its whole group, the sizes of the loaders that shipped them.
constexpr std::uint32_t kGroupEnds[] = {152, 160, 184, 216, 248, 264, 272};

// Gives the table size a loader must report before the slot at this offset may be used. Slots that
// end at or before mod_plugin_count need only their own end; later ones are rounded up to the end
// of their group. With 8-byte pointers, a slot at offset 168 ends at 176, which is past 160, so a
// table of 184 bytes is needed.
std::uint32_t size_needed(std::size_t offset) {
    const std::uint32_t end = static_cast<std::uint32_t>(offset + sizeof(void*));
    if (end <= offsetof(TrevnControlApi, mod_plugin_count)) return end;
    for (const std::uint32_t group_end : kGroupEnds) {
        if (end <= group_end) return group_end;
    }
    // A slot past the last listed group is held to its own end only, so a new group needs its end
    // added to kGroupEnds to count as a whole.
    return end;
}

}  // namespace

// Returns the table only when it can serve this slot, so a caller tests one pointer for three
// cases: no table, a table too short for the slot's group, and an empty slot. The pointer is
// loaded once, so the checks and the returned value concern the same table.
const TrevnControlApi* control_with_slot(std::size_t offset) {
    const TrevnControlApi* control = state().control.load();
    if (control == nullptr || static_cast<std::uint32_t>(control->size) < size_needed(offset)) {
        return nullptr;
    }
    // The slot itself: a table that leaves one empty does not offer it.
    void* slot = nullptr;
    // The size check above has to come first, as this reads inside the table at the offset.
    // Copying the bytes lets one function test slots of differing function types without casting
    // to each of them.
    std::memcpy(&slot, reinterpret_cast<const unsigned char*>(control) + offset, sizeof slot);
    return slot != nullptr ? control : nullptr;
}

// The callback handed to the loader by the reads of log problems, the log tail, setting texts and
// settings notes. Here user is the std::string the caller waits on, so it must point to a live
// string for the whole call. The text replaces what was there, so if the loader called twice only
// the last text would remain.
void store_text(void* user, const char* text, std::size_t size) {
    if (user == nullptr) return;
    auto& out = *static_cast<std::string*>(user);
    try {
        if (text == nullptr) {
            out.clear();
        } else {
            // The length comes from size and not from a terminating NUL, so a text with a NUL
            // inside is kept whole.
            out.assign(text, size);
        }
    } catch (...) {
        // Out of memory: nothing crosses back into the loader; the text stays empty.
        out.clear();
    }
}

namespace {

// Any nonzero value counts as true, not just 1.
bool flag(std::uint32_t value) {
    return value != 0;
}

// A translation of the loader: the English text when there is none, and when the loader
// answers an empty text (what it gives when it fails inside), so that no label goes blank.
std::string translated(const char* answer, const std::string& english) {
    if (answer == nullptr || answer[0] == '\0') return english;
    return std::string(answer);
}

// Shared by the loader's own plugins and those from mods. They differ in how a text is translated,
// by plugin id or by index, so the caller passes that in as translate. The key and the state are
// copied untranslated, since they are identifiers for code and not labels.
ModuleFacts module_facts(const TrevnControlModule& record,
                         const std::function<std::string(const std::string&)>& translate) {
    ModuleFacts module;
    module.qualified_id = copy_text(record.key);
    module.name = translate(copy_text(record.name));
    module.description = translate(copy_text(record.description));
    module.state = copy_text(record.state);
    // A record written by a loader that does not know group ends before it. The field is then left
    // alone and module.group stays empty.
    if (written_size(record) > offsetof(TrevnControlModule, group)) {
        module.group = translate(copy_text(record.group));
    }
    module.affects_gameplay = flag(record.affects_gameplay);
    module.allow_ironman = flag(record.ironman_opt_in);
    module.allow_multiplayer = flag(record.multiplayer_opt_in);
    module.on_by_default = flag(record.default_on);
    module.on_now = flag(record.on);
    module.suspended = flag(record.suspended);
    return module;
}

// Both slots are needed, one for the count and one for the records; without either the plugin
// simply shows no modules. The plugin is named by its id, which is also what its texts are
// translated with.
std::vector<ModuleFacts> plugin_modules(const State& s, const std::string& plugin) {
    std::vector<ModuleFacts> modules;
    const TrevnControlApi* count_slot = TREVN_CONTROL_SLOT(module_count);
    const TrevnControlApi* at_slot = TREVN_CONTROL_SLOT(module_at);
    if (count_slot == nullptr || at_slot == nullptr) return modules;
    const std::uint32_t count = count_slot->module_count(plugin.c_str());
    const auto translate = [&](const std::string& text) { return s.translate(plugin, text); };
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = sized_record<TrevnControlModule>();
        // The count is only an upper bound: a 0 answer ends the list early and keeps the modules
        // read so far, so a half-filled record is not added.
        if (at_slot->module_at(plugin.c_str(), i, &record) == 0) break;
        modules.push_back(module_facts(record, translate));
    }
    return modules;
}

// The same walk as plugin_modules, but a plugin from a mod is addressed by its index in the
// loader's list. The index must therefore come from the same list the loader holds now.
std::vector<ModuleFacts> mod_plugin_modules(const State& s, std::uint32_t index) {
    std::vector<ModuleFacts> modules;
    const TrevnControlApi* count_slot = TREVN_CONTROL_SLOT(mod_plugin_module_count);
    const TrevnControlApi* at_slot = TREVN_CONTROL_SLOT(mod_plugin_module_at);
    if (count_slot == nullptr || at_slot == nullptr) return modules;
    const std::uint32_t count = count_slot->mod_plugin_module_count(index);
    const auto translate = [&](const std::string& text) {
        return s.translate_mod_plugin(index, text);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = sized_record<TrevnControlModule>();
        if (at_slot->mod_plugin_module_at(index, i, &record) == 0) break;
        modules.push_back(module_facts(record, translate));
    }
    return modules;
}

// Every text of a slot answered by index until it answers 0.
template <class Call>
std::vector<std::string> indexed_texts(Call call) {
    // There is no count to ask for, so the loop ends only when the call answers 0. An empty text
    // with a nonzero answer is still kept as an entry, and the string is new in each round so that
    // no earlier text carries over.
    std::vector<std::string> texts;
    for (std::uint32_t i = 0;; ++i) {
        std::string text;
        if (call(i, &text) == 0) break;
        texts.push_back(std::move(text));
    }
    return texts;
}

// Used for both ways of asking about the next start. The message is stored decoded and not as
// finished text; the plain reason code is kept beside it because reason_text falls back to it when
// the message is empty.
NextStartFacts next_start_facts(const TrevnControlNextStart& record) {
    NextStartFacts facts;
    facts.loads = flag(record.loads);
    facts.kind = copy_text(record.kind);
    facts.reason_code = copy_text(record.reason);
    facts.message = trevn::i18n::decode_message(copy_text(record.message));
    facts.needed = copy_text(record.waits_for);
    facts.chain = split_comma_list(copy_text(record.chain));
    return facts;
}

// Rendering happens at each call, while the facts hold only the decoded message. A loader that
// sends no message still gives a reason through the fallback.
std::string rendered_or(const trevn::i18n::Message& message, const std::string& fallback) {
    return message.empty() ? fallback : trevn::i18n::render(message);
}

}  // namespace

std::string PluginFacts::reason_text() const {
    return rendered_or(message, reason);
}

std::string ModPluginFacts::reason_text() const {
    return rendered_or(message, reason);
}

// True only while the player still has something to decide. A plugin whose approval is "pending"
// counts when it can be approved, but stops counting once approved_next is set, even though the
// approval text is still "pending". refresh_snapshot_at keeps the approvals notice open as long as
// one plugin answers true here.
bool ModPluginFacts::waits_for_approval() const {
    return can_approve && !approved_next &&
           (approval == "pending" || approval == "update-pending" || approval == "conflict");
}

std::string NextStartFacts::reason_text() const {
    return rendered_or(message, reason_code);
}

// Splits at every comma, trims spaces around each item and drops empty ones: "a, ,b " gives "a"
// and "b", and an empty text gives an empty list. Other white space, such as tabs, is not trimmed.
std::vector<std::string> split_comma_list(std::string_view text) {
    std::vector<std::string> items;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma left, the position is npos and substr takes the whole rest, which makes
        // the last item go through the same trimming as the others.
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) items.emplace_back(item);
        // Tested after the item is added; testing it earlier would lose the last item.
        if (comma == std::string_view::npos) return items;
        text.remove_prefix(comma + 1);
    }
}

// Splits only where a comma is followed by a space, and keeps each piece exactly as it is, unlike
// split_comma_list. "A, B,C" becomes "A" and "B,C", so an item with a bare comma inside stays
// whole. An empty text passes one empty item on to joined_list.
std::string list_in_language(std::string_view joined) {
    constexpr std::string_view kLoadersJoin{", "};
    std::vector<std::string> items;
    for (std::size_t at = joined.find(kLoadersJoin); at != std::string_view::npos;
         at = joined.find(kLoadersJoin)) {
        items.emplace_back(joined.substr(0, at));
        // The view is shortened past the separator, so each new search starts at its front and the
        // position found is also the length of the next item.
        joined.remove_prefix(at + kLoadersJoin.size());
    }
    items.emplace_back(joined);
    return trevn::i18n::joined_list(items);
}

TrevnControlStatus State::read_status() const {
    auto status = sized_record<TrevnControlStatus>();
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(status);
    if (control == nullptr) {
        // A size of 0 marks a status nobody filled in; leaving the prepared size would make the
        // empty record look like an answer.
        status.size = 0;
        return status;
    }
    control->status(&status);
    return status;
}

// Asks by rising index until the loader answers 0, as there is no count slot here. Each record
// starts fresh, so nothing of one plugin can show up in the next. Fields that not all loaders
// write are read only after a check of the written size.
std::vector<PluginFacts> State::read_plugins() const {
    std::vector<PluginFacts> plugins;
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(plugin_at);
    if (control == nullptr) return plugins;
    for (std::uint32_t i = 0;; ++i) {
        auto record = sized_record<TrevnControlPlugin>();
        if (control->plugin_at(i, &record) == 0) break;
        const std::uint32_t written = written_size(record);
        PluginFacts plugin;
        plugin.id = copy_text(record.id);
        plugin.name = copy_text(record.name);
        plugin.version = copy_text(record.version);
        plugin.state = copy_text(record.state);
        plugin.reason = copy_text(record.reason);
        plugin.issues = copy_text(record.issues);
        plugin.early = flag(record.early);
        plugin.affects_gameplay = flag(record.affects_gameplay);
        plugin.suspended = flag(record.suspended);
        plugin.off_now = flag(record.disabled);
        plugin.off_next = flag(record.off_next_start);
        plugin.setting_count = static_cast<std::int32_t>(record.setting_count);
        // One check on from_mod guards mod_name too. With a shorter record both keep their
        // defaults, and the plugin is shown as one that did not come from a mod.
        if (written > offsetof(TrevnControlPlugin, from_mod)) {
            plugin.mod_name = copy_text(record.mod_name);
            plugin.from_mod = flag(record.from_mod);
        }
        if (written > offsetof(TrevnControlPlugin, reason_message)) {
            // The plain reason copied above stays as well: reason_text shows it whenever this
            // message is empty, as it is when the record ends before this field.
            plugin.message = trevn::i18n::decode_message(copy_text(record.reason_message));
        }
        if (written > offsetof(TrevnControlPlugin, multiplayer_opt_in)) {
            plugin.allow_ironman = flag(record.ironman_opt_in);
            plugin.allow_multiplayer = flag(record.multiplayer_opt_in);
        }
        // Comes after plugin.id is filled, because the modules and their translations are asked
        // for by that id.
        plugin.modules = plugin_modules(*this, plugin.id);
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

std::vector<ModPluginFacts> State::read_mod_plugins() const {
    std::vector<ModPluginFacts> plugins;
    const TrevnControlApi* count_slot = TREVN_CONTROL_SLOT(mod_plugin_count);
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(mod_plugin_at);
    if (count_slot == nullptr || control == nullptr) return plugins;
    const std::uint32_t count = count_slot->mod_plugin_count();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = sized_record<TrevnControlModPlugin>();
        if (control->mod_plugin_at(i, &record) == 0) break;
        ModPluginFacts plugin;
        // The index is the handle for later calls: approve, revoke and the translation of this
        // plugin's texts all pass it back to the loader. It must stay the loader's own position,
        // so entries may not be renumbered when the list is sorted or filtered.
        plugin.index = i;
        plugin.id = copy_text(record.id);
        plugin.name = copy_text(record.name);
        plugin.version = copy_text(record.version);
        plugin.authors = copy_text(record.authors);
        plugin.description = translate_mod_plugin(i, copy_text(record.description));
        plugin.repository = copy_text(record.repository);
        plugin.extra_text = copy_text(record.issues);
        plugin.mod_name = copy_text(record.mod_name);
        plugin.workshop_id = copy_text(record.workshop_id);
        plugin.approval = copy_text(record.approval);
        plugin.reason = copy_text(record.status);
        // Kept as the loader gave it, since approve sends it back together with the index to say
        // which content the player agreed to.
        plugin.hash = copy_text(record.hash);
        plugin.extra_text2 = copy_text(record.notes);
        plugin.approved_version = copy_text(record.approved_version);
        plugin.approved_hash = copy_text(record.approved_hash);
        plugin.approved_at = copy_text(record.approved_at);
        plugin.affects_gameplay = flag(record.affects_gameplay);
        plugin.symbol_count = record.symbol_count;
        plugin.loaded = flag(record.loaded);
        // Together with approval and approved_next this decides waits_for_approval, so a record
        // with approvable 0 never raises the approvals notice, whatever its approval text says.
        plugin.can_approve = flag(record.approvable);
        plugin.can_revoke = flag(record.bound);
        plugin.approved_next = flag(record.approved_now);
        plugin.revoked_next = flag(record.revoked_now);
        if (written_size(record) > offsetof(TrevnControlModPlugin, status_message)) {
            plugin.message = trevn::i18n::decode_message(copy_text(record.status_message));
        }
        plugin.modules = mod_plugin_modules(*this, i);
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

std::vector<std::string> State::read_log_problems() const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(log_problem);
    if (control == nullptr) return {};
    // The lambda only fixes the arguments; store_text writes into the string indexed_texts made
    // for this round, and the slot's answer tells it whether to go on.
    return indexed_texts([&](std::uint32_t i, std::string* text) {
        return control->log_problem(i, store_text, text);
    });
}

// An empty result stands for two cases, no such slot and no report to show. read_crash_once stores
// either one and does not ask again.
std::optional<CrashFacts> State::read_newest_crash() const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(newest_crash);
    if (control == nullptr) return std::nullopt;
    auto record = sized_record<TrevnControlCrash>();
    if (control->newest_crash(&record) == 0) return std::nullopt;
    CrashFacts crash;
    crash.name = copy_text(record.name);
    crash.cause = copy_text(record.level);
    crash.summary = copy_text(record.summary);
    crash.issues = copy_text(record.issues);
    crash.text = copy_text(record.text);
    crash.plugins = split_comma_list(copy_text(record.plugins));
    // The pointer may be null, and then crash.text_path keeps its default value.
    if (record.text_path != nullptr) crash.text_path = record.text_path;
    crash.before_ready = flag(record.before_game_ready);
    crash.is_new = flag(record.is_new);
    return crash;
}

// The result is empty both when the slot is absent and when the loader has no lines to give; the
// caller cannot tell these apart.
std::string State::read_log_tail(std::uint32_t lines) const {
    std::string text;
    if (const TrevnControlApi* control = TREVN_CONTROL_SLOT(log_tail)) {
        control->log_tail(lines, store_text, &text);
    }
    return text;
}

std::vector<DependencyFacts> State::read_dependencies(const std::string& plugin) const {
    std::vector<DependencyFacts> dependencies;
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(dependency_at);
    if (control == nullptr) return dependencies;
    for (std::uint32_t i = 0;; ++i) {
        auto record = sized_record<TrevnControlDependency>();
        if (control->dependency_at(plugin.c_str(), i, &record) == 0) break;
        // The values are given by position, so their order has to follow the members of
        // DependencyFacts: two flags swapped there would still compile.
        dependencies.push_back(DependencyFacts{copy_text(record.id), copy_text(record.version),
                                               flag(record.optional), flag(record.implicit)});
    }
    return dependencies;
}

std::int32_t State::setting_count(const std::string& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(setting_count);
    if (control == nullptr) return 0;
    const std::uint32_t count = control->setting_count(plugin.c_str());
    // The loader counts unsigned and the overlay signed. A count of 3000000000 becomes 2147483647
    // here; a plain cast would turn it into -1294967296.
    return count > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX
                                                         : static_cast<std::int32_t>(count);
}

// Empty when the slot is absent or the loader has no setting at this index. The name stays as
// declared, while label, description and group are translated for display.
std::optional<SettingFacts> State::read_setting(const std::string& plugin,
                                                std::uint32_t index) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(setting_at);
    if (control == nullptr) return std::nullopt;
    auto record = sized_record<TrevnControlSetting>();
    if (control->setting_at(plugin.c_str(), index, &record) == 0) return std::nullopt;
    SettingFacts setting;
    setting.name = copy_text(record.name);
    setting.label = translate(plugin, copy_text(record.label));
    setting.description = translate(plugin, copy_text(record.description));
    setting.group = translate(plugin, copy_text(record.group));
    setting.kind = record.type;
    setting.restart = flag(record.restart);
    // min, max and step are copied regardless, so each number means something only when its own
    // flag is set.
    setting.has_min = flag(record.has_min);
    setting.has_max = flag(record.has_max);
    setting.has_step = flag(record.has_step);
    setting.min = record.min;
    setting.max = record.max;
    setting.step = record.step;
    setting.option_count = record.option_count;
    // The check on locked covers all four members below. A shorter record leaves them at their
    // defaults.
    if (written_size(record) > offsetof(TrevnControlSetting, locked)) {
        setting.module = record.module;
        setting.advanced = flag(record.advanced);
        setting.gameplay = flag(record.affects_gameplay);
        setting.locked = flag(record.locked);
    }
    return setting;
}

std::vector<SettingOption> State::read_setting_options(const std::string& plugin,
                                                       std::uint32_t index) const {
    std::vector<SettingOption> options;
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(setting_option);
    if (control == nullptr) return options;
    for (std::uint32_t i = 0;; ++i) {
        // Both pointers start as null in each round, so an option for which the loader sets only
        // one of them does not take over the other from the option before.
        const char* name = nullptr;
        const char* label = nullptr;
        if (control->setting_option(plugin.c_str(), index, i, &name, &label) == 0) break;
        SettingOption option{copy_text(name), copy_text(label)};
        // An option without a label shows its name, untranslated. With a name "fast" and an empty
        // label the label becomes "fast"; a label that is present goes through the plugin's
        // translations, while the name itself is not changed.
        option.label = option.label.empty() ? option.name : translate(plugin, option.label);
        options.push_back(std::move(option));
    }
    return options;
}

// which selects one of the setting's texts and is passed to the loader unchanged. An absent slot
// gives an empty text, the same as a setting whose text is empty.
std::string State::read_setting_text(const std::string& plugin, std::uint32_t index,
                                     std::uint32_t which) const {
    std::string text;
    if (const TrevnControlApi* control = TREVN_CONTROL_SLOT(setting_text)) {
        control->setting_text(plugin.c_str(), index, which, store_text, &text);
    }
    return text;
}

std::vector<std::string> State::read_settings_notes(const std::string& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(settings_note);
    if (control == nullptr) return {};
    return indexed_texts([&](std::uint32_t i, std::string* text) {
        return control->settings_note(plugin.c_str(), i, store_text, text);
    });
}

// Empty when the slot is absent or the loader gives no answer for this id and scope. has_switches
// separates the two. The state now and the state at the next start are kept apart, as they can
// differ after a change.
std::optional<SwitchFacts> State::read_switch(const std::string& id, std::uint32_t scope) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(switch_state);
    if (control == nullptr) return std::nullopt;
    auto record = sized_record<TrevnControlSwitch>();
    if (control->switch_state(id.c_str(), scope, &record) == 0) return std::nullopt;
    return SwitchFacts{flag(record.on_now), flag(record.on_next_start), flag(record.changeable),
                       copy_text(record.why_not)};
}

bool State::has_switches() const {
    return TREVN_CONTROL_SLOT(switch_state) != nullptr;
}

// For a plugin known by its id; next_start_at answers the same for a plugin from a mod, known by
// its index. An empty result means no forecast is available, which is not the same as a plugin
// that will not load.
std::optional<NextStartFacts> State::next_start_of(const std::string& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(next_start_of);
    if (control == nullptr) return std::nullopt;
    auto record = sized_record<TrevnControlNextStart>();
    if (control->next_start_of(plugin.c_str(), &record) == 0) return std::nullopt;
    return next_start_facts(record);
}

std::optional<NextStartFacts> State::next_start_at(std::uint32_t mod_plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(next_start_at);
    if (control == nullptr) return std::nullopt;
    auto record = sized_record<TrevnControlNextStart>();
    if (control->next_start_at(mod_plugin, &record) == 0) return std::nullopt;
    return next_start_facts(record);
}

// An empty text returns at once, so callers can pass optional fields without checking them. The
// overlay's own language is tested before the slot, so that path works even with a loader that
// offers no translations.
std::string State::translate(const std::string& plugin, const std::string& english) const {
    if (english.empty()) return english;
    // The loader translates into the game's language; the overlay's own language, when the
    // player chose another, comes from the plugin's own file.
    if (own_language.load()) {
        return plugin_text(plugin, english, trevn::i18n::current_language());
    }
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(translate);
    if (control == nullptr) return english;
    return translated(control->translate(plugin.c_str(), english.c_str()), english);
}

std::string State::translate_mod_plugin(std::uint32_t mod_plugin,
                                        const std::string& english) const {
    if (english.empty()) return english;
    // A mod's plugin folder is not known here: in a language other than the game's, its
    // texts show in English rather than in the game's language.
    if (own_language.load()) return english;
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(translate_mod_plugin);
    if (control == nullptr) return english;
    return translated(control->translate_mod_plugin(mod_plugin, english.c_str()), english);
}

// A missing slot, a null code and a code that is not recognised all end in English, so callers
// always get a usable language.
trevn::i18n::Language State::language() const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(language);
    const char* code = control != nullptr ? control->language() : nullptr;
    if (code == nullptr) return trevn::i18n::Language::english;
    return trevn::i18n::language_from_game_setting(code).value_or(trevn::i18n::Language::english);
}

}  // namespace overlay
