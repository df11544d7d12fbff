/*
 * Collects what plugins declare and report during a benchmark start and refuses malformed calls
 * with a code and a log text. A call enters through the function table, is passed to the current
 * service, and has its handle checked before anything else is read. Texts and arrays are then
 * copied out of the plugin's memory, and only after that is the lock taken to look up or change
 * the participant. Refusals are logged once the lock is released. Fields must be declared while
 * the plugin loads, before values can be set, and done() closes the participant to further values,
 * learning reasons and open costs.
 */
#include "loader/benchmark/benchmark_service.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>

#include "loader/changes/argument_probes.h"
#include "loader/host_table.h"
#include "loader/plugin_handle.h"
#include "loader/plugin_manager.h"

namespace trevn {
namespace {

constexpr uint32_t kMaxFields = TREVN_BENCHMARK_MAX_FIELDS;
constexpr size_t kMaxName = TREVN_BENCHMARK_MAX_NAME;
constexpr size_t kMaxLabel = TREVN_BENCHMARK_MAX_LABEL;
// Also sizes the stack array in copy_enum_options, so an option count must be checked against it
// before the options are copied.
constexpr uint32_t kMaxOptions = TREVN_BENCHMARK_MAX_OPTIONS;
// The highest unit check_entry accepts; a unit constant above it is refused as unknown until this
// changes.
constexpr uint32_t kMaxUnit = TREVN_BENCHMARK_UNIT_PERCENT;

const char* const kNoParticipant = "the plugin declared no benchmark fields in trevn_plugin_load";
const char* const kAfterDone = "the plugin already called done()";

// Does not own the service: the constructor sets it and the destructor clears it.
std::atomic<BenchmarkService*> g_service{nullptr};

// The pointer as a live plugin's handle, or null: nothing is read through anything else.
TrevnPlugin* live(TrevnPlugin* plugin) {
    return is_live_handle(plugin) ? plugin : nullptr;
}

// Whether the plugin's trevn_plugin_load is running; a module's handle asks its plugin's.
bool in_load(const TrevnPlugin& plugin) {
    // A handle without a record, or whose record has no handle yet, is asked directly.
    const TrevnPlugin* own =
        plugin.record != nullptr && plugin.record->handle ? plugin.record->handle.get() : &plugin;
    return own->in_load.load();
}

// A NUL-terminated text of at most `limit` bytes, read no further than limit + 1 bytes.
bool longer_than(const char* text, size_t limit) {
    // Looking at one byte past the limit is enough: with a limit of 64, a 64-byte text gives 64
    // and passes, while any longer one gives 65.
    return strnlen(text, limit + 1) > limit;
}

// Every text, option list and field array a plugin passes is copied under the guard before
// anything looks at it, and only as far as the checks look (a name's first 65 bytes tell one
// that is too long): the checks, the lock and the records see the loader's copies only. What
// cannot be read becomes this text, which no name rule passes and refusals show as it stands;
// a label is checked for it by address.
constexpr char kUnreadable[] = "(unreadable)";
// CopiedDeclaration::text uses one buffer of label size for names as well, so a name limit above
// the label limit would overrun it.
static_assert(kMaxLabel >= kMaxName);

// A text's first limit + 1 bytes at most, copied into the caller's buffer of limit + 2 bytes:
// kUnreadable when they cannot be read, null for null.
const char* copy_checked_text(const char* text, char* buffer, size_t limit) {
    if (text == nullptr) return nullptr;
    // The two extra bytes hold one byte past the limit and the NUL. The copy of an overlong text
    // therefore still fails longer_than instead of being cut to a length that passes.
    return copy_c_string_prefix(text, buffer, limit + 2) ? buffer : kUnreadable;
}

// A name a setter or learning passes, copied into the frame.
class CopiedName {
public:
    // text_ usually points into this object's own bytes_, which is why copying is deleted and why
    // get() must not be used after the object is gone.
    explicit CopiedName(const char* text) : text_(copy_checked_text(text, bytes_, kMaxName)) {}
    CopiedName(const CopiedName&) = delete;
    CopiedName& operator=(const CopiedName&) = delete;
    const char* get() const { return text_; }
    bool unreadable() const { return text_ == kUnreadable; }

private:
    char bytes_[kMaxName + 2];
    const char* text_;
};

// A declaration copied out of the plugin's memory: its entries, pointing to the copies of their
// names, labels and (for an enum field whose option count the checks accept) options.
struct CopiedDeclaration {
    std::vector<TrevnBenchmarkField> fields;
    // A deque, because adding at its end leaves existing elements in place. In a growing vector,
    // short strings would move together with their characters and the pointers already handed out
    // would dangle.
    std::deque<std::string> texts;
    std::deque<std::vector<const char*>> option_lists;

    const char* text(const char* from, size_t limit) {
        char buffer[kMaxLabel + 2];
        const char* copied = copy_checked_text(from, buffer, limit);
        // Only a text that landed in the buffer is stored. Null and kUnreadable pass through
        // unchanged, so check_entry can still recognise an unreadable label by its address.
        return copied == buffer ? texts.emplace_back(buffer).c_str() : copied;
    }
};

// Replaces the entry's option pointer with one to a list held by the copy. When it returns early
// the plugin's pointer stays in the entry, but check_entry refuses such an entry without following
// it, or finds it null.
void copy_enum_options(TrevnBenchmarkField& field, CopiedDeclaration& copy) {
    if (field.kind != TREVN_BENCHMARK_ENUM || field.options == nullptr || field.option_count == 0 ||
        field.option_count > kMaxOptions) {
        return;  // refused without a look at the options
    }
    const char* from[kMaxOptions];
    std::vector<const char*>& options = copy.option_lists.emplace_back();
    // Two levels are read: first the array of pointers, then each text. If the array cannot be
    // read, every option becomes kUnreadable, and the name rule then refuses the first one.
    if (!read_plugin_bytes(field.options, from, field.option_count * sizeof(const char*))) {
        options.assign(field.option_count, kUnreadable);
    } else {
        for (uint32_t i = 0; i < field.option_count; ++i) {
            options.push_back(copy.text(from[i], kMaxName));
        }
    }
    // Taken only after the list is full, since push_back may move the vector's storage.
    field.options = options.data();
}

// `count` is 1 to kMaxFields: the checks refuse any other count with fields before they read
// an entry.
void copy_declaration(const TrevnBenchmarkField* fields, uint32_t count, CopiedDeclaration& copy) {
    copy.fields.resize(count);
    if (!read_plugin_bytes(fields, copy.fields.data(), count * sizeof(TrevnBenchmarkField))) {
        // One unreadable array spoils all entries. The name rule refuses the first of them, so the
        // log shows "(unreadable)" as the field name.
        for (TrevnBenchmarkField& field : copy.fields)
            field = {kUnreadable, 0, 0, nullptr, nullptr, 0};
        return;
    }
    for (TrevnBenchmarkField& field : copy.fields) {
        field.name = copy.text(field.name, kMaxName);
        field.label = copy.text(field.label, kMaxLabel);
        copy_enum_options(field, copy);
    }
}

std::string field_text(const char* name, const std::string& rest) {
    return "field '" + std::string(name) + "'" + rest;
}

// The checks of one entry of a declaration, after its name passed the name rule.
TrevnResult check_entry(const TrevnBenchmarkField& field, std::string& text) {
    const char* name = field.name;
    // Kinds are tested as one range from TREVN_BENCHMARK_INT to TREVN_BENCHMARK_FLAG, so
    // store_value's default branch is left with flags alone.
    if (field.kind < TREVN_BENCHMARK_INT || field.kind > TREVN_BENCHMARK_FLAG) {
        text = field_text(name, " has an unknown kind " + std::to_string(field.kind));
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    if (field.unit > kMaxUnit) {
        text = field_text(name, " has an unknown unit " + std::to_string(field.unit));
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    const bool enum_field = field.kind == TREVN_BENCHMARK_ENUM;
    if ((enum_field || field.kind == TREVN_BENCHMARK_FLAG) && field.unit != 0) {
        text = field_text(name, ": only int and number fields have a unit");
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    // Compares addresses, not characters: a plugin's readable label that happens to say
    // "(unreadable)" lies in the copy and is accepted.
    if (field.label == kUnreadable) {
        text = field_text(name, ": the label cannot be read");
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    if (field.label != nullptr) {
        const size_t length = strnlen(field.label, kMaxLabel + 1);
        bool bad = length > kMaxLabel;
        for (size_t i = 0; i < length && !bad; ++i) {
            const auto byte = static_cast<unsigned char>(field.label[i]);
            // Bytes from 0x80 up pass, so a label may hold UTF-8 text; only the control characters
            // below 0x20 and 0x7F are refused.
            bad = byte < 0x20 || byte == 0x7F;
        }
        if (bad) {
            text = field_text(name, ": the label is longer than " + std::to_string(kMaxLabel) +
                                        " bytes or has control characters");
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
    }
    if (!enum_field) {
        // Either one is enough to refuse: a stray count with a null pointer is an error too.
        if (field.options != nullptr || field.option_count != 0) {
            text = field_text(name, ": only enum fields have options");
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        return TREVN_OK;
    }
    if (field.options == nullptr || field.option_count == 0 || field.option_count > kMaxOptions) {
        text = field_text(name, " needs 1 to " + std::to_string(kMaxOptions) + " options");
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < field.option_count; ++i) {
        const char* option = field.options[i];
        // The order matters: null is ruled out before the length is taken, and the length before
        // is_benchmark_name, whose string_view argument searches for the NUL without a limit.
        if (option == nullptr || longer_than(option, kMaxName) || !is_benchmark_name(option)) {
            text = field_text(name,
                              ": option '" + shown_text(option) + "' is not a name of [a-z0-9_]");
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        // Values are stored as the index of the first matching option, so a second equal option
        // could never be chosen. With "low", "high", "low" the refusal comes at i = 2, j = 0.
        for (uint32_t j = 0; j < i; ++j) {
            if (std::strcmp(field.options[j], option) == 0) {
                text = field_text(name, ": option '" + std::string(option) + "' is listed twice");
                return TREVN_ERROR_INVALID_ARGUMENT;
            }
        }
    }
    return TREVN_OK;
}

// Makes strings the service owns, because the copied declaration ends with declare(). Call it only
// for an entry that passed check_fields: it reads the name and an enum's options without checking
// them.
BenchmarkFieldDecl decl_of(const TrevnBenchmarkField& field) {
    BenchmarkFieldDecl decl;
    decl.name = field.name;
    decl.kind = field.kind;
    decl.unit = field.unit;
    if (field.label != nullptr) decl.label = field.label;
    if (field.kind == TREVN_BENCHMARK_ENUM) {
        decl.options.assign(field.options, field.options + field.option_count);
    }
    return decl;
}

// Checks a setter's value against its field and stores it: the refusal's code and text.
TrevnResult store_value(const BenchmarkFieldDecl& field, BenchmarkValue& slot,
                        const BenchmarkInput& value, std::string& text) {
    // find_field has already matched the setter's kind to the field's, so each std::get finds the
    // alternative that setter passed; a mismatch would throw.
    switch (field.kind) {
        case TREVN_BENCHMARK_INT:
            slot = std::get<int64_t>(value);
            return TREVN_OK;
        case TREVN_BENCHMARK_NUMBER: {
            const double number = std::get<double>(value);
            if (!std::isfinite(number)) {
                text = "NaN and infinity are not numbers here";
                return TREVN_ERROR_INVALID_ARGUMENT;
            }
            slot = number;
            return TREVN_OK;
        }
        case TREVN_BENCHMARK_ENUM: {
            const char* option = std::get<const char*>(value);
            // A null option skips the loop and is refused as "(null)". An unreadable one matches
            // nothing, since declared options cannot contain parentheses.
            for (size_t i = 0; option != nullptr && i < field.options.size(); ++i) {
                if (field.options[i] == option) {
                    // With the options "low", "mid" and "high", setting "high" stores 2. The cast
                    // to uint32_t picks the variant's index alternative.
                    slot = static_cast<uint32_t>(i);
                    return TREVN_OK;
                }
            }
            text = "'" + shown_text(option) + "' is not one of its options";
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        default:
            // Any nonzero value is true, so 2 and -1 both set the flag.
            slot = std::get<int32_t>(value) != 0;
            return TREVN_OK;
    }
}

// Shared path of the table functions that return a TrevnResult. It is noexcept, so an exception
// that got past the guard would end the process instead of unwinding into the plugin.
template <class Body>
TrevnResult with_service(Body body) noexcept {
    return api_guarded<TrevnResult>(TREVN_ERROR_OUT_OF_MEMORY, TREVN_ERROR_INTERNAL, [&] {
        BenchmarkService* service = benchmark_service();
        return service != nullptr ? body(*service) : TREVN_ERROR_INTERNAL;
    });
}

// Answers 0 when there is no service, and never looks at the handle.
int api_armed(TrevnPlugin*) {
    return api_guarded<int>(0, 0, [] {
        const BenchmarkService* service = benchmark_service();
        return service != nullptr && service->armed() ? 1 : 0;
    });
}

TrevnResult api_declare(TrevnPlugin* self, const TrevnBenchmarkField* fields, uint32_t count) {
    return with_service([&](BenchmarkService& s) { return s.declare(self, fields, count); });
}

TrevnResult api_set_int(TrevnPlugin* self, const char* field, int64_t value) {
    return with_service([&](BenchmarkService& s) {
        return s.set_value(self, "set_int", field, TREVN_BENCHMARK_INT, value);
    });
}

TrevnResult api_set_number(TrevnPlugin* self, const char* field, double value) {
    return with_service([&](BenchmarkService& s) {
        return s.set_value(self, "set_number", field, TREVN_BENCHMARK_NUMBER, value);
    });
}

TrevnResult api_set_enum(TrevnPlugin* self, const char* field, const char* option) {
    return with_service([&](BenchmarkService& s) {
        return s.set_value(self, "set_enum", field, TREVN_BENCHMARK_ENUM, option);
    });
}

// An int32_t matches its own variant alternative exactly, which keeps a flag apart from set_int's
// int64_t.
TrevnResult api_set_flag(TrevnPlugin* self, const char* field, int32_t value) {
    return with_service([&](BenchmarkService& s) {
        return s.set_value(self, "set_flag", field, TREVN_BENCHMARK_FLAG, value);
    });
}

TrevnResult api_done(TrevnPlugin* self) {
    return with_service([&](BenchmarkService& s) { return s.done(self); });
}

TrevnResult api_learning(TrevnPlugin* self, const char* reason) {
    return with_service([&](BenchmarkService& s) { return s.learning(self, reason); });
}

TrevnResult api_open_cost(TrevnPlugin* self, uint64_t files, double ms) {
    return with_service([&](BenchmarkService& s) { return s.open_cost(self, files, ms); });
}

// Filled by position: the entries must stay in the member order of TrevnBenchmarkApi, with the
// size first.
const TrevnBenchmarkApi kTable = {
    TREVN_BENCHMARK_API_SIZE,
    api_armed,
    api_declare,
    api_set_int,
    api_set_number,
    api_set_enum,
    api_set_flag,
    api_done,
    api_learning,
    api_open_cost,
};

}  // namespace

bool is_benchmark_name(std::string_view text) {
    if (text.empty() || text.size() > kMaxName) return false;
    size_t dots = 0;
    for (const char c : text) {
        if (c == '.') {
            ++dots;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    // "load.ms" has one inner dot and passes; "a.b.c" has two, and ".ms" and "load." have theirs
    // at an end, so all three fail.
    return dots == 0 || (dots == 1 && text.front() != '.' && text.back() != '.');
}

std::string shown_text(const char* text) {
    if (text == nullptr) return "(null)";
    // Reads at most kMaxName bytes, so a text without a NUL in that range is cut, not followed
    // further.
    std::string shown(text, strnlen(text, kMaxName));
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) c = '?';
    }
    return shown;
}

const char* benchmark_kind_phrase(uint32_t kind) {
    switch (kind) {
        case TREVN_BENCHMARK_INT:
            return "an int";
        case TREVN_BENCHMARK_NUMBER:
            return "a number";
        case TREVN_BENCHMARK_ENUM:
            return "an enum";
        case TREVN_BENCHMARK_FLAG:
            return "a flag";
        default:
            return "unknown";
    }
}

BenchmarkService::BenchmarkService(bool armed, BenchmarkRefusalLog refusal_log)
    : armed_(armed), refusal_log_(std::move(refusal_log)) {
    // Comes after all members are built. The release store pairs with the acquire load in
    // benchmark_service(), so a thread that sees the pointer also sees a finished object. A later
    // service replaces an earlier one here.
    g_service.store(this, std::memory_order_release);
}

BenchmarkService::~BenchmarkService() {
    BenchmarkService* expected = this;
    // Clears the pointer only if it still names this object, so destroying an older service does
    // not unhook a newer one.
    g_service.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// The result points into participants_, where an added or dropped participant can move the others,
// so it must not be used after the lock is released.
BenchmarkParticipant* BenchmarkService::find_participant(const TrevnPlugin* plugin) {
    for (BenchmarkParticipant& participant : participants_) {
        if (participant.plugin == plugin) return &participant;
    }
    return nullptr;
}

// The array passes or fails as a whole, and the first fault found decides the code and text.
// Nothing is stored here.
TrevnResult BenchmarkService::check_fields(const std::vector<BenchmarkFieldDecl>& existing,
                                           const TrevnBenchmarkField* fields, uint32_t count,
                                           std::string& text) {
    if (count != 0 && fields == nullptr) {
        text = "no fields given";
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    // Counts the fields of earlier declare() calls too. It must stay ahead of the loop: declare()
    // leaves an array with too large a count uncopied, and this refusal keeps its entries from
    // being read.
    if (existing.size() + count > kMaxFields) {
        text = "more than " + std::to_string(kMaxFields) + " fields";
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TrevnBenchmarkField& field = fields[i];
        if (field.name == nullptr || longer_than(field.name, kMaxName) ||
            !is_benchmark_name(field.name)) {
            text = "field name '" + shown_text(field.name) +
                   "' is not group.field or field of [a-z0-9_] (at most " +
                   std::to_string(kMaxName) + " characters)";
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        bool twice = false;
        for (const BenchmarkFieldDecl& decl : existing) twice = twice || decl.name == field.name;
        for (uint32_t j = 0; j < i; ++j) {
            // The names before index i have already passed the name rule, so strcmp gets short,
            // terminated texts.
            twice = twice || std::strcmp(fields[j].name, field.name) == 0;
        }
        if (twice) {
            text = field_text(field.name, " is declared twice");
            return TREVN_ERROR_ALREADY_EXISTS;
        }
        if (const TrevnResult code = check_entry(field, text)) return code;
    }
    return TREVN_OK;
}

TrevnResult BenchmarkService::declare(TrevnPlugin* plugin, const TrevnBenchmarkField* fields,
                                      uint32_t count) {
    plugin = live(plugin);
    if (plugin == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!in_load(*plugin)) {
        return refuse(plugin, "declare", "", "fields are declared inside trevn_plugin_load only",
                      TREVN_ERROR_WRONG_PHASE, false);
    }
    CopiedDeclaration copy;
    // With a count of 0 nothing is copied and the call succeeds even with null fields, which lets
    // a plugin take part without any field.
    if (fields != nullptr && count != 0 && count <= kMaxFields) {
        copy_declaration(fields, count, copy);
        fields = copy.fields.data();
    }
    std::string text;
    TrevnResult code = TREVN_OK;
    {
        std::lock_guard<std::mutex> hold(lock_);
        BenchmarkParticipant* participant = find_participant(plugin);
        // Made before the fields are checked, so a refused first declaration still leaves a
        // participant without fields. A setter called later is then told "no such field".
        if (participant == nullptr) {
            BenchmarkParticipant made;
            made.plugin = plugin;
            made.id = plugin->id;
            participants_.push_back(std::move(made));
            participant = &participants_.back();
        }
        code = check_fields(participant->fields, fields, count, text);
        if (code == TREVN_OK) {
            // Everything that can run out of memory happens before the first push_back. The two
            // lists then grow together, which keeps values[i] belonging to fields[i], and a
            // failure adds no fields.
            std::vector<BenchmarkFieldDecl> added;
            added.reserve(count);
            for (uint32_t i = 0; i < count; ++i) added.push_back(decl_of(fields[i]));
            participant->fields.reserve(participant->fields.size() + count);
            participant->values.reserve(participant->values.size() + count);
            for (BenchmarkFieldDecl& decl : added) {
                participant->fields.push_back(std::move(decl));
                participant->values.emplace_back();
            }
        }
    }
    // Refused outside the block above, so the log function runs without the lock.
    if (code != TREVN_OK) return refuse(plugin, "declare", "", text, code, false);
    return TREVN_OK;
}

// Refusals have a fixed order: no participant, unknown field, wrong kind, then done. After done(),
// a setter of the wrong kind still gets TREVN_ERROR_WRONG_KIND. The index is meaningful only when
// the result is not null.
BenchmarkParticipant* BenchmarkService::find_field(const TrevnPlugin* plugin, const char* field,
                                                   uint32_t kind, size_t& index, TrevnResult& code,
                                                   std::string& text) {
    BenchmarkParticipant* participant = find_participant(plugin);
    if (participant == nullptr) {
        code = TREVN_ERROR_NOT_DECLARED;
        text = kNoParticipant;
        return nullptr;
    }
    for (index = 0; index < participant->fields.size(); ++index) {
        if (participant->fields[index].name == field) break;
    }
    if (index == participant->fields.size()) {
        code = TREVN_ERROR_NOT_DECLARED;
        text = "no such field";
        return nullptr;
    }
    const uint32_t declared = participant->fields[index].kind;
    if (declared != kind) {
        code = TREVN_ERROR_WRONG_KIND;
        text = std::string("the field is ") + benchmark_kind_phrase(declared);
        return nullptr;
    }
    if (participant->done) {
        code = TREVN_ERROR_WRONG_PHASE;
        text = kAfterDone;
        return nullptr;
    }
    return participant;
}

TrevnResult BenchmarkService::set_value(TrevnPlugin* plugin, std::string_view operation,
                                        const char* field, uint32_t kind, BenchmarkInput value) {
    plugin = live(plugin);
    if (plugin == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (field == nullptr) {
        return refuse(plugin, operation, "", "no field name", TREVN_ERROR_INVALID_ARGUMENT, true);
    }
    const CopiedName name(field);
    // Refused here with its own text; the lookup would only report "no such field" for it.
    if (name.unreadable()) {
        return refuse(plugin, operation, "", "the field name cannot be read",
                      TREVN_ERROR_INVALID_ARGUMENT, true);
    }
    field = name.get();
    const bool has_option = std::holds_alternative<const char*>(value);
    const CopiedName option(has_option ? std::get<const char*>(value) : nullptr);
    // From here the value points into the local copy. That is enough, as store_value keeps an
    // option's index and not its pointer.
    if (has_option) value = option.get();
    std::string text;
    TrevnResult code = TREVN_OK;
    {
        std::lock_guard<std::mutex> hold(lock_);
        size_t index = 0;
        if (BenchmarkParticipant* participant =
                find_field(plugin, field, kind, index, code, text)) {
            // Still under the lock, because the slot lies inside participants_. Setting a field
            // again replaces its earlier value.
            code = store_value(participant->fields[index], participant->values[index], value, text);
        }
    }
    // The field name is the subject, so each field gets its own log line per setter and code. If
    // set_enum is refused for "ultra" and then for "max" on one field, both calls answer the code
    // but only "ultra" is logged.
    if (code != TREVN_OK) return refuse(plugin, operation, shown_text(field), text, code, true);
    return TREVN_OK;
}

TrevnResult BenchmarkService::done(TrevnPlugin* plugin) {
    plugin = live(plugin);
    if (plugin == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (BenchmarkParticipant* participant = find_participant(plugin)) {
            // Calling done() again is accepted and changes nothing.
            participant->done = true;
            return TREVN_OK;
        }
    }
    // Reached with the lock already released, as refuse() takes it itself and std::mutex is not
    // recursive.
    return refuse(plugin, "done", "", kNoParticipant, TREVN_ERROR_NOT_DECLARED, true);
}

// Applies a change to the plugin's participant while it has not called done; otherwise the
// refusal of that operation, logged outside the lock.
template <class Change>
TrevnResult BenchmarkService::update_participant(TrevnPlugin* plugin, std::string_view operation,
                                                 Change change) {
    TrevnResult code = TREVN_OK;
    const char* text = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        BenchmarkParticipant* participant = find_participant(plugin);
        if (participant == nullptr) {
            code = TREVN_ERROR_NOT_DECLARED;
            text = kNoParticipant;
        } else if (participant->done) {
            code = TREVN_ERROR_WRONG_PHASE;
            text = kAfterDone;
        } else {
            // The change runs under the lock, so it must not call a method of the service that
            // locks.
            change(*participant);
        }
    }
    if (code != TREVN_OK) return refuse(plugin, operation, "", text, code, true);
    return TREVN_OK;
}

TrevnResult BenchmarkService::learning(TrevnPlugin* plugin, const char* reason) {
    plugin = live(plugin);
    if (plugin == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    const CopiedName copied(reason);
    reason = copied.get();
    // An unreadable reason needs no branch of its own: the parentheses of kUnreadable fail the
    // name rule.
    if (reason == nullptr || longer_than(reason, kMaxName) || !is_benchmark_name(reason)) {
        return refuse(plugin, "learning", "",
                      "the reason '" + shown_text(reason) + "' is not a name of [a-z0-9_]",
                      TREVN_ERROR_INVALID_ARGUMENT, true);
    }
    return update_participant(plugin, "learning", [&](BenchmarkParticipant& participant) {
        // Copied into the participant's string before the local copy ends; the last reason given
        // wins.
        participant.learning = reason;
    });
}

TrevnResult BenchmarkService::open_cost(TrevnPlugin* plugin, uint64_t files, double ms) {
    plugin = live(plugin);
    if (plugin == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    // Negative zero passes: it compares equal to zero.
    if (!std::isfinite(ms) || ms < 0.0) {
        return refuse(plugin, "open_cost", "", "ms must be a finite number >= 0",
                      TREVN_ERROR_INVALID_ARGUMENT, true);
    }
    return update_participant(plugin, "open_cost", [&](BenchmarkParticipant& participant) {
        // Replaces the earlier cost and does not add to it: (10, 2.5) followed by (4, 1.0) leaves
        // 4 files and 1.0 ms.
        participant.open_cost = BenchmarkOpenCost{files, ms};
    });
}

// The refusal keys stay, so a refusal already logged once for this plugin's id is not logged again
// if it declares anew.
void BenchmarkService::drop_participant(const TrevnPlugin* plugin) {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(participants_, [&](const BenchmarkParticipant& participant) {
        return participant.plugin == plugin;
    });
}

std::vector<BenchmarkParticipant> BenchmarkService::participants() const {
    std::lock_guard<std::mutex> hold(lock_);
    // The copies own their texts and values, but each still carries the plain plugin pointer,
    // which does not keep the handle alive.
    return participants_;
}

// Must be called without the lock and with a live handle, since it reads the plugin's id.
TrevnResult BenchmarkService::refuse(const TrevnPlugin* plugin, std::string_view operation,
                                     std::string_view subject, const std::string& text,
                                     TrevnResult code, bool once) {
    if (once) {
        // The text is not part of the key, so refusals that differ only in wording count as the
        // same. The line feeds keep neighbouring parts from running together; a subject made by
        // shown_text cannot contain one.
        std::string key = plugin->id;
        key += '\n';
        key += operation;
        key += '\n';
        key += subject;
        key += '\n';
        key += std::to_string(code);
        std::lock_guard<std::mutex> hold(lock_);
        // insert reports false when the key is already present: the call skips the log but still
        // answers its code.
        if (!refusal_keys_.insert(std::move(key)).second) return code;
    }
    // The log function may be empty, and it runs without the lock, so it may call back into the
    // service.
    if (refusal_log_) {
        std::string message = "trevn.benchmark " + std::string(operation);
        if (!subject.empty()) message += " " + std::string(subject);
        // For an undeclared field this gives, for example, "trevn.benchmark set_int load.files
        // refused: no such field".
        refusal_log_(plugin, message + " refused: " + text);
    }
    return code;
}

BenchmarkService* benchmark_service() {
    return g_service.load(std::memory_order_acquire);
}

const TrevnBenchmarkApi* benchmark_api_table() {
    return &kTable;
}

}  // namespace trevn
