/*
 * Turns a benchmark series and the facts gathered around it into one JSON report. Small builders
 * each make one part; make_report joins them, measures the dumped text and, when it is too long,
 * gives up the participants' fields first and the schemas second. The starts, the result and the
 * facts about the machine are kept through both cuts. An absent crash, open cost or difference is
 * written as null, so its key stays. The series itself is only read; the Workshop ids can be
 * replaced or withheld later in a finished report.
 */
#include "manager/benchmark/benchmark_report.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/text.h"
#include "manager/json/json_writer.h"

namespace trevn::manager {
namespace {

// Copies the text, so the report does not depend on the series or context it was made from.
JsonValue text_json(std::string_view text) {
    return JsonValue(std::string(text));
}

JsonValue integer_json(std::int64_t value) {
    return JsonValue(std::optional<std::int64_t>(value));
}

JsonValue number_json(double value) {
    return JsonValue(std::optional<double>(value));
}

// Milliseconds of an open cost: never negative, three decimals, halves away from zero.
double rounded_open_ms(double ms) {
    // The comparison is false for NaN too, which therefore also becomes 0.
    const double kept = ms > 0.0 ? ms : 0.0;  // -0 too is written as 0
    // 2.71828 ms becomes 2718.28, then 2718, and is returned as 2.718.
    const double scaled = std::round(kept * 1000.0);
    // A value so large that scaling overflows has no decimals left to round.
    return std::isfinite(scaled) ? scaled / 1000.0 : kept;
}

JsonValue open_cost_json(const std::optional<StartOpenCost>& cost) {
    if (!cost) return JsonValue();
    JsonValue object = JsonValue::object();
    // by_plugin decides both keys, so they can't disagree: a cost of the game has a null plugin
    // even if the record holds a name.
    object.set("source", cost->by_plugin ? "plugin" : "game");
    object.set("plugin", cost->by_plugin ? text_json(cost->plugin) : JsonValue());
    object.set("files", integer_json(static_cast<std::int64_t>(cost->files)));
    object.set("ms", number_json(rounded_open_ms(cost->ms)));
    return object;
}

JsonValue crash_json(const std::optional<StartCrash>& crash) {
    if (!crash) return JsonValue();
    JsonValue object = JsonValue::object();
    // An empty attribution is written as "no_plugin", so a crash that was recorded always carries
    // one; the plugin beside it is null when no name is known.
    object.set("attribution",
               crash->attribution.empty() ? "no_plugin" : text_json(crash->attribution));
    object.set("plugin", crash->plugin.empty() ? JsonValue() : text_json(crash->plugin));
    return object;
}

// The states a report knows. An entry in another state is left out of its start by start_json, and
// start_plugin_json answers null for it.
bool reported_state(std::string_view state) {
    return state == "loaded" || state == "disabled" || state == "skipped" || state == "failed";
}

// The same condition under which start_plugin_json writes fields, so in a full report every plugin
// with written fields also has a schema. A new rule for one must go into the other.
bool loaded_participant(const StartRecordPlugin& entry) {
    return entry.state == "loaded" && entry.participant;
}

JsonValue schema_json(const std::vector<BenchmarkFieldSchema>& schema) {
    JsonValue object = JsonValue::object();
    for (const BenchmarkFieldSchema& field : schema) {
        JsonValue value = JsonValue::object();
        value.set("kind", text_json(field.kind));
        // The unit is left out when there is none, whereas an enum gets its options even when the
        // list is empty.
        if (!field.unit.empty()) value.set("unit", text_json(field.unit));
        if (field.kind == "enum") value.set("options", json_string_array(field.options));
        object.set(field.name, std::move(value));
    }
    return object;
}

JsonValue series_json(const ReportContext& context) {
    const BenchmarkSeries& series = context.series;
    const bool complete = series.complete();
    JsonValue object = JsonValue::object();
    // A complete series has a null stop_reason, whatever the series still holds there; a stopped
    // one has the text as it stands.
    object.set("state", complete ? "complete" : "stopped");
    object.set("stop_reason", complete ? JsonValue() : text_json(series.stop_reason));
    JsonValue compared = JsonValue::object();
    compared.set("id", text_json(series.plugin_id));
    compared.set("version", text_json(context.compared_version));
    object.set("compared", std::move(compared));
    object.set("target", JsonValue(static_cast<int>(series.target)));
    return object;
}

JsonValue system_json(const SystemFacts& system) {
    JsonValue object = JsonValue::object();
    object.set("cpu", text_json(system.cpu));
    object.set("logical_cores", JsonValue(static_cast<int>(system.logical_cores)));
    object.set("ram_gb", JsonValue(static_cast<int>(system.ram_gb)));
    JsonValue drives = JsonValue::object();
    drives.set("game", text_json(system.game_drive));
    drives.set("user", text_json(system.user_drive));
    drives.set("workshop", text_json(system.workshop_drive));
    object.set("drives", std::move(drives));
    object.set("windows_build", JsonValue(static_cast<int>(system.windows_build)));
    object.set("antivirus", json_string_array(system.antivirus));
    return object;
}

JsonValue mods_json(const ModsFacts& mods, bool include_workshop_ids) {
    JsonValue object = JsonValue::object();
    object.set("enabled", JsonValue(static_cast<int>(mods.enabled)));
    // Null says that the ids were withheld; an empty array says that no Workshop mods are enabled.
    // The counts are written either way.
    object.set("workshop_ids",
               include_workshop_ids ? json_string_array(mods.workshop_ids) : JsonValue());
    object.set("local", JsonValue(static_cast<int>(mods.local)));
    object.set("files", integer_json(static_cast<std::int64_t>(mods.files)));
    object.set("size_mb", integer_json(static_cast<std::int64_t>(mods.size_mb)));
    return object;
}

std::string lower_case(std::string text) {
    for (char& c : text) {
        // Changes only A to Z and does not depend on the locale, which is enough for hexadecimal
        // digits.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// Null keeps "not known" apart from false.
JsonValue json_optional_bool(const std::optional<bool>& value) {
    return value ? JsonValue(*value) : JsonValue();
}

// An empty list gives an empty array, not null; the order of the texts is kept.
JsonValue json_string_array(const std::vector<std::string>& texts) {
    JsonValue array = JsonValue::array();
    for (const std::string& text : texts) array.push_back(text_json(text));
    return array;
}

JsonValue arm_stats_json(const ArmStats& stats) {
    JsonValue object = JsonValue::object();
    // Counted from the times themselves, so n matches the length of times_ms below; the other
    // figures are taken over as computed.
    object.set("n", integer_json(static_cast<std::int64_t>(stats.times_ms.size())));
    object.set("median_ms", JsonValue(stats.median_ms));
    object.set("min_ms", JsonValue(stats.min_ms));
    object.set("max_ms", JsonValue(stats.max_ms));
    JsonValue times = JsonValue::array();
    for (const std::int64_t time : stats.times_ms) times.push_back(integer_json(time));
    object.set("times_ms", std::move(times));
    return object;
}

JsonValue difference_json(const std::optional<ResultDifference>& difference, bool with_overlap) {
    if (!difference) return JsonValue();
    JsonValue object = JsonValue::object();
    object.set("ms", number_json(difference->ms));
    object.set("percent", number_json(difference->percent));
    // Where the overlap is not wanted the key is missing altogether. result_json asks for it for
    // the warm difference and not for the cold one.
    if (with_overlap) object.set("ranges_overlap", difference->ranges_overlap);
    return object;
}

JsonValue start_plugin_json(const StartRecordPlugin& entry) {
    // start_json has tested this already, but the function can also be called on its own.
    if (!reported_state(entry.state)) return JsonValue();
    JsonValue object = JsonValue::object();
    object.set("state", text_json(entry.state));
    // Anything but "arm", an empty text included, counts as the player's choice.
    if (entry.state == "disabled") object.set("by", entry.by == "arm" ? "arm" : "player");
    if (entry.state == "skipped") {
        // A plugin skipped without a recorded reason gets "other", so the key is never empty.
        object.set("reason", entry.reason.empty() ? "other" : text_json(entry.reason));
    }
    if (entry.state == "loaded") {
        object.set("participant", entry.participant);
        // A loaded plugin that takes no part ends with participant false; done, learning and
        // fields belong to participants alone.
        if (entry.participant) {
            object.set("done", entry.done);
            object.set("learning",
                       entry.learning.empty() ? JsonValue() : text_json(entry.learning));
            // Anything that is not an object is replaced by an empty one, so readers and
            // cut_participant_fields find an object here.
            object.set("fields",
                       entry.fields.kind == JsonKind::Object ? entry.fields : JsonValue::object());
        }
    }
    return object;
}

JsonValue start_json(const SeriesStart& start) {
    JsonValue object = JsonValue::object();
    object.set("position", JsonValue(static_cast<int>(start.position)));
    object.set("arm", arm_name(start.arm));
    object.set("time_ms", JsonValue(start.time_ms));
    object.set("valid", start.valid);
    // valid decides this key and the class below: a valid start has a class and no discard reason,
    // a discarded one has the reason and a null class.
    object.set("discard_reason", start.valid ? JsonValue() : text_json(start.discard_reason));
    object.set("killed", start.killed);
    JsonValue cold = JsonValue::object();
    cold.set("first_since_boot", json_optional_bool(start.first_start_since_boot));
    cold.set("definitions_changed", json_optional_bool(start.definitions_changed));
    cold.set("open_cost", open_cost_json(start.open_cost));
    cold.set("class", start.valid ? text_json(start.start_class) : JsonValue());
    object.set("cold_start", std::move(cold));
    object.set("input_during_start", json_optional_bool(start.input_during_start));
    object.set("crash", crash_json(start.crash));
    JsonValue plugins = JsonValue::object();
    for (const StartRecordPlugin& entry : start.plugins) {
        // Tested before the set, so an entry in an unknown state neither writes a null nor
        // replaces an earlier entry with the same id.
        if (!reported_state(entry.state)) continue;
        // A repeated id replaces the earlier entry where it stands.
        plugins.set(entry.id, start_plugin_json(entry));
    }
    object.set("plugins", std::move(plugins));
    return object;
}

JsonValue plugin_schemas_json(const BenchmarkSeries& series) {
    JsonValue object = JsonValue::object();
    // Discarded starts are searched too, because start_json writes their fields as well and those
    // need a schema.
    for (const SeriesStart& start : series.starts) {
        for (const StartRecordPlugin& entry : start.plugins) {
            // The first start's schema stands; later ones are not compared with it.
            if (!loaded_participant(entry) || object.find(entry.id) != nullptr) continue;
            object.set(entry.id, schema_json(entry.schema));
        }
    }
    return object;
}

// Only lays out what series_result worked out. The positions in the cold, not counted and input
// lists are the same numbers start_json writes, so a reader can look up the start behind each.
JsonValue result_json(const SeriesResult& result) {
    JsonValue object = JsonValue::object();
    object.set("computed_by", "manager");
    JsonValue warm = JsonValue::object();
    // The arm constants serve as indexes into the warm statistics, so their values must stay
    // within that array.
    warm.set("without", arm_stats_json(result.warm[kArmWithout]));
    warm.set("with", arm_stats_json(result.warm[kArmWith]));
    object.set("warm", std::move(warm));
    object.set("difference", difference_json(result.warm_difference, true));

    JsonValue cold = JsonValue::object();
    JsonValue cold_starts = JsonValue::array();
    // Each cold start is listed with its arm and kind, as the cold part has no statistics for an
    // arm.
    for (const ColdStart& start : result.cold_starts) {
        JsonValue entry = JsonValue::object();
        entry.set("position", JsonValue(static_cast<int>(start.position)));
        entry.set("arm", arm_name(start.arm));
        entry.set("time_ms", integer_json(start.time_ms));
        entry.set("kind", text_json(start.kind));
        cold_starts.push_back(std::move(entry));
    }
    cold.set("starts", std::move(cold_starts));
    cold.set("difference", difference_json(result.cold_difference, false));
    object.set("cold", std::move(cold));

    JsonValue not_counted = JsonValue::array();
    for (const NotCountedStart& start : result.not_counted) {
        JsonValue entry = JsonValue::object();
        entry.set("position", JsonValue(static_cast<int>(start.position)));
        entry.set("reason", text_json(start.reason));
        not_counted.push_back(std::move(entry));
    }
    object.set("not_counted", std::move(not_counted));
    JsonValue input = JsonValue::array();
    for (const std::int32_t position : result.input_during_start) {
        input.push_back(JsonValue(static_cast<int>(position)));
    }
    object.set("input_during_start", std::move(input));
    object.set("extra_starts_used", JsonValue(static_cast<int>(result.extra_starts_used)));
    object.set("not_measured", json_string_array(result.not_measured));
    return object;
}

JsonValue versions_json(const ReportContext& context) {
    JsonValue object = JsonValue::object();
    JsonValue game = JsonValue::object();
    // The game gets exactly one of the two keys: the build when it is known, otherwise the hash of
    // the executable's content as passed in, in lower case.
    if (!context.game_build.empty()) {
        game.set("build", text_json(context.game_build));
    } else {
        game.set("sha256", text_json(lower_case(context.game_sha256)));
    }
    object.set("game", std::move(game));
    object.set("trevn", text_json(context.loader_version));

    // Each plugin that loaded, in the order it first loaded, with the version of that first
    // start and the arms it loaded in.
    struct Loaded {
        std::string id;
        std::string version;
        bool arms[2] = {false, false};
    };
    std::vector<Loaded> loaded;
    for (const SeriesStart& start : context.series.starts) {
        for (const StartRecordPlugin& entry : start.plugins) {
            if (entry.state != "loaded") continue;
            // A search through a list, not a sorted map, because the report keeps the order of
            // first loading.
            auto found = std::find_if(loaded.begin(), loaded.end(),
                                      [&](const Loaded& seen) { return seen.id == entry.id; });
            if (found == loaded.end()) {
                // The version is fixed here; a later start with another version adds its arm but
                // changes nothing else.
                loaded.push_back(Loaded{entry.id, entry.version});
                // push_back may move the list's storage, which leaves the old iterator invalid, so
                // it is taken again.
                found = loaded.end() - 1;
            }
            // A plugin that loaded only in starts with the compared plugin has just the second
            // flag set; one that loaded in both kinds of start has both.
            found->arms[start.arm == kArmWith ? 1 : 0] = true;
        }
    }
    JsonValue plugins = JsonValue::array();
    for (const Loaded& plugin : loaded) {
        const auto source =
            std::find_if(context.plugin_sources.begin(), context.plugin_sources.end(),
                         [&](const PluginSource& known) { return known.id == plugin.id; });
        // A plugin whose DLL could not be hashed when the series started has no source.
        if (source == context.plugin_sources.end()) continue;
        // Decides the source and the item together, so a local plugin has a null workshop_item
        // even if its source holds one.
        const bool workshop = source->source == "workshop";
        JsonValue entry = JsonValue::object();
        entry.set("id", text_json(plugin.id));
        entry.set("version", text_json(plugin.version));
        entry.set("source", workshop ? "workshop" : "local");
        entry.set("workshop_item", workshop ? text_json(source->workshop_item) : JsonValue());
        entry.set("sha256", text_json(source->sha256));
        // The arm without comes first whichever was started first.
        JsonValue arms = JsonValue::array();
        if (plugin.arms[0]) arms.push_back(arm_name(kArmWithout));
        if (plugin.arms[1]) arms.push_back(arm_name(kArmWith));
        entry.set("arms", std::move(arms));
        plugins.push_back(std::move(entry));
    }
    object.set("plugins", std::move(plugins));
    return object;
}

namespace {

// The most of a participant's learning text a cut report keeps.
constexpr std::size_t kCutLearningBytes = 1024;

bool fits(const JsonValue& report) {
    // Measures the whole text in bytes, and a report of exactly the limit fits. Every call dumps
    // the report once, so make_report asks again only after a cut.
    return dump_json(report, true).size() <= kReportTextLimit;
}

// Leaves out every participant's fields, saying so, and cuts long learning texts.
void cut_participant_fields(JsonValue& report) {
    // The pointers found here lead into the report itself, so the cuts change it in place. Parts
    // that are missing are passed over.
    JsonValue* starts = report.find("starts");
    if (starts == nullptr) return;
    for (JsonValue& start : starts->items) {
        JsonValue* plugins = start.find("plugins");
        if (plugins == nullptr) continue;
        for (JsonMember& member : plugins->members) {
            JsonValue& entry = member.value;
            JsonValue* fields = entry.find("fields");
            // Only participants have fields; every other entry stays as it is and gets no mark.
            if (fields == nullptr) continue;
            // Must be read before the next line empties the object, or the mark would be lost for
            // entries with short learning texts.
            const bool had_fields = !fields->members.empty();
            *fields = JsonValue::object();
            JsonValue* learning = entry.find("learning");
            const bool long_learning = learning != nullptr &&
                                       learning->kind == JsonKind::String &&
                                       learning->text.size() > kCutLearningBytes;
            if (long_learning) {
                // A text of exactly 1024 bytes stays whole. A longer one is cut by utf8_prefix, so
                // it can end a few bytes earlier when a character would cross the limit.
                learning->text = std::string(utf8_prefix(learning->text, kCutLearningBytes));
            }
            // An entry that had no fields and a short text has lost nothing and is not marked.
            // fields and learning point into the entry and are not used after this adds a key.
            if (had_fields || long_learning) entry.set("fields_cut", true);
        }
    }
}

JsonValue make_full_report(const ReportContext& context) {
    const BenchmarkSeries& series = context.series;
    JsonValue report = JsonValue::object();
    report.set("format", 1);
    report.set("series_id", text_json(context.series_id));
    report.set("series", series_json(context));
    JsonValue starts = JsonValue::array();
    for (const SeriesStart& start : series.starts) starts.push_back(start_json(start));
    report.set("starts", std::move(starts));
    report.set("plugin_schemas", plugin_schemas_json(series));
    // Worked out from the same series whose starts were written above, so the figures and the list
    // of starts belong together.
    report.set("result", result_json(series_result(series)));
    report.set("system", system_json(context.system));
    report.set("mods", mods_json(context.mods, context.include_workshop_ids));
    report.set("versions", versions_json(context));
    return report;
}

}  // namespace

// Cuts in two steps and measures before each, so a report gives up no more than it must. After the
// second step it is returned as it stands.
JsonValue make_report(const ReportContext& context) {
    JsonValue report = make_full_report(context);
    if (fits(report)) return report;
    cut_participant_fields(report);
    if (fits(report)) return report;
    // The schemas go second because the fields they describe are already empty by now. An empty
    // object keeps the key in place.
    report.set("plugin_schemas", JsonValue::object());
    return report;
}

// Changes the ids in a finished report without building it again. No value writes null, as
// mods_json does for withheld ids; an empty list writes an empty array.
void set_report_workshop_ids(JsonValue& report,
                             const std::optional<std::vector<std::string>>& workshop_ids) {
    JsonValue* mods = report.find("mods");
    // A report without a mods object is left untouched; none is added just to hold the ids.
    if (mods == nullptr || mods->kind != JsonKind::Object) return;
    mods->set("workshop_ids", workshop_ids ? json_string_array(*workshop_ids) : JsonValue());
}

}  // namespace trevn::manager
