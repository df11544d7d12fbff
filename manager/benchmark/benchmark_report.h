#pragma once
// The benchmark report: one JSON document of format 1 made from a finished series and the
// facts around it. Its indented text is what the player sees, what is kept and what is sent.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "manager/benchmark/benchmark_environment.h"
#include "manager/benchmark/benchmark_series.h"
#include "manager/benchmark/series_result.h"
#include "manager/json/json_value.h"

namespace trevn::manager {

// What a report is made from besides the series.
struct ReportContext {
    std::string series_id;
    BenchmarkSeries series;
    std::string compared_version;  // the compared plugin's version when the series started
    SystemFacts system;
    ModsFacts mods;
    bool include_workshop_ids = false;
    std::string game_build;  // the known build id; empty when the build is not known
    std::string game_sha256;
    std::string loader_version;
    std::vector<PluginSource> plugin_sources;  // taken when the series started
};

// The most a report's indented text may hold: a kept report is read only up to 1 MiB, and a
// rewrite may put the Workshop ids back in.
inline constexpr std::size_t kReportTextLimit = 960 * 1024;

// The report as a JSON object, its members in the format's order. The fields and texts of
// the plugins are what the start records gave, which may be far larger than a report is
// allowed: when the text would pass kReportTextLimit, the participants' fields are left
// out (each such entry says "fields_cut": true, its learning text cut to 1 KiB), and then,
// when still too large, the plugins' schemas too.
JsonValue make_report(const ReportContext& context);

// Sets "mods"."workshop_ids" in its place: the ids, or null without them. A report without
// "mods" object stays as it is.
void set_report_workshop_ids(JsonValue& report,
                             const std::optional<std::vector<std::string>>& workshop_ids);

// The pieces of the report, one per object.
JsonValue arm_stats_json(const ArmStats& stats);
// Null when the difference is absent.
JsonValue difference_json(const std::optional<ResultDifference>& difference, bool with_overlap);
JsonValue start_json(const SeriesStart& start);
// Null for an entry in a state the report leaves out.
JsonValue start_plugin_json(const StartRecordPlugin& entry);
JsonValue plugin_schemas_json(const BenchmarkSeries& series);
JsonValue result_json(const SeriesResult& result);
JsonValue versions_json(const ReportContext& context);

JsonValue json_optional_bool(const std::optional<bool>& value);
JsonValue json_string_array(const std::vector<std::string>& texts);

}  // namespace trevn::manager
