#pragma once
// trevn.benchmark: the service through which plugins take part in a benchmark start. One
// object per process; the table's functions reach it through a process-wide pointer.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "trevn/trevn.h"
#include "trevn/trevn_benchmark.h"

namespace trevn {

// 1 to 64 bytes of a-z, 0-9, "_" and ".", with at most one ".", neither first nor last: the
// rule of field names, option names and learning reasons.
bool is_benchmark_name(std::string_view text);

// A caller's text as refusals show it: "(null)", or at most its first 64 bytes with every
// byte outside 0x20 to 0x7E as "?".
std::string shown_text(const char* text);

// "an int", "a number", "an enum", "a flag"; "unknown" for any other kind.
const char* benchmark_kind_phrase(uint32_t kind);

struct BenchmarkFieldDecl {
    std::string name;
    uint32_t kind = 0;
    uint32_t unit = 0;
    std::string label;                 // empty when the declaration had none
    std::vector<std::string> options;  // an enum field's, in declared order
};

// Not set, an int, a number, an option's index among the field's options, a flag.
using BenchmarkValue = std::variant<std::monostate, int64_t, double, uint32_t, bool>;

struct BenchmarkOpenCost {
    uint64_t files = 0;
    double ms = 0.0;
};

struct BenchmarkParticipant {
    const TrevnPlugin* plugin = nullptr;  // the handle that declared: the record's key
    std::string id;                       // the handle's id when the participant was made
    std::vector<BenchmarkFieldDecl> fields;
    std::vector<BenchmarkValue> values;  // one per field
    bool done = false;
    std::string learning;  // empty: no learning reason given
    std::optional<BenchmarkOpenCost> open_cost;
};

// Writes a refusal's message with the plugin's id as the source.
using BenchmarkRefusalLog = std::function<void(const TrevnPlugin* plugin, const std::string&)>;

// What a setter passes: an int, a number, an option, a flag.
using BenchmarkInput = std::variant<int64_t, double, const char*, int32_t>;

class BenchmarkService {
public:
    // Becomes the object the table's functions use.
    BenchmarkService(bool armed, BenchmarkRefusalLog refusal_log);
    // Stops being that object, when it still is.
    ~BenchmarkService();
    BenchmarkService(const BenchmarkService&) = delete;
    BenchmarkService& operator=(const BenchmarkService&) = delete;

    bool armed() const { return armed_; }

    // The operations behind the table. A handle that is not a live plugin's answers 1 and
    // logs nothing. Whatever a plugin's pointers reach is copied under the guard before it is
    // checked, outside the lock: a field array, field name, label, option list, option or
    // reason that cannot be read is refused with 1 and logged as "(unreadable)" or "... cannot
    // be read".
    TrevnResult declare(TrevnPlugin* plugin, const TrevnBenchmarkField* fields, uint32_t count);
    // The four setters: `operation` is the setter's name, `kind` its kind.
    TrevnResult set_value(TrevnPlugin* plugin, std::string_view operation, const char* field,
                          uint32_t kind, BenchmarkInput value);
    TrevnResult done(TrevnPlugin* plugin);
    TrevnResult learning(TrevnPlugin* plugin, const char* reason);
    TrevnResult open_cost(TrevnPlugin* plugin, uint64_t files, double ms);

    // A plugin whose load failed is neither waited for nor reported.
    void drop_participant(const TrevnPlugin* plugin);
    // A copy taken under the lock.
    std::vector<BenchmarkParticipant> participants() const;

    // Logs "trevn.benchmark <operation>[ <subject>] refused: <text>" under the plugin's id
    // (with `once`, only the first time for the same operation, subject and code) and
    // answers `code`.
    TrevnResult refuse(const TrevnPlugin* plugin, std::string_view operation,
                       std::string_view subject, const std::string& text, TrevnResult code,
                       bool once);

    // TREVN_OK with an empty text, or the refusal's code and text for the whole array.
    static TrevnResult check_fields(const std::vector<BenchmarkFieldDecl>& existing,
                                    const TrevnBenchmarkField* fields, uint32_t count,
                                    std::string& text);

private:
    // Both with the lock held.
    BenchmarkParticipant* find_participant(const TrevnPlugin* plugin);
    template <class Change>
    TrevnResult update_participant(TrevnPlugin* plugin, std::string_view operation, Change change);
    // A setter's lookup: null with the code and text of the refusal, or the field's index.
    BenchmarkParticipant* find_field(const TrevnPlugin* plugin, const char* field, uint32_t kind,
                                     size_t& index, TrevnResult& code, std::string& text);

    const bool armed_;
    const BenchmarkRefusalLog refusal_log_;
    mutable std::mutex lock_;
    std::vector<BenchmarkParticipant> participants_;  // in the order of first declare
    std::set<std::string> refusal_keys_;
};

// The process's service, or null when none exists.
BenchmarkService* benchmark_service();

// The table registered as trevn.benchmark version 1.
const TrevnBenchmarkApi* benchmark_api_table();

}  // namespace trevn
