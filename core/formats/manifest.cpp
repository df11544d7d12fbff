/*
 * Turns the text of a plugin.toml into a checked Manifest, or into one error message with its
 * line. parse_manifest parses the TOML and lets read_manifest go through the table; the first
 * check that fails throws a Fail, which for_each_entry may extend with the entry's number and
 * parse_manifest turns into the result. A call therefore reports one problem at a time and never
 * hands out a half-filled manifest. Order matters in the readers, since some use a value's type
 * without asking because an earlier step has checked it. The functions at the end hold the id
 * rules and give modules a key and a manifest of their own.
 */
#include "core/formats/manifest.h"

#include <array>

#include "core/formats/toml_library.h"

#include "core/formats/unknown_key.h"

namespace trevn {
namespace {

// A failed check, carried to the edge of parse_manifest. `bare` messages go out without
// the file name in front.
struct Fail {
    std::string message;
    // 0 means that no line is known, as for a key that is absent.
    std::uint32_t line = 0;
    bool bare = false;
};

// A key missing from this list makes check_unknown_keys refuse the file, so a new manifest key has
// to be added here as well as in read_manifest. The three lists below work the same way for their
// entries.
constexpr std::array<std::string_view, 20> kTopKeys = {
    "affects_gameplay", "allow_ironman", "allow_multiplayer", "api",   "authors",
    "conflicts",        "dependencies",  "description",       "entry", "id",
    "issues",           "load_after",    "modules",           "name",  "phase",
    "repository",       "settings",      "symbols",           "trevn", "version"};
constexpr std::array<std::string_view, 3> kDependencyKeys = {"id", "optional", "version"};
constexpr std::array<std::string_view, 2> kConflictKeys = {"id", "version"};
constexpr std::array<std::string_view, 8> kModuleKeys = {"affects_gameplay",
                                                         "allow_ironman",
                                                         "allow_multiplayer",
                                                         "default",
                                                         "description",
                                                         "group",
                                                         "id",
                                                         "name"};

std::uint32_t line_of(const toml::node& node) {
    return node.source().begin.line;
}
std::uint32_t line_of(const toml::node* node) {
    return node ? line_of(*node) : 0;
}

// Because this never returns, callers may use a value right after its check without an else, and
// read_opt_in can end on a call to it.
[[noreturn]] void fail(std::string message, std::uint32_t line) {
    throw Fail{std::move(message), line};
}

// The text of a key that must be a string when present; empty when absent.
std::string optional_string(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    // An absent key and an empty string look the same to the caller. Where the difference matters,
    // the caller asks for the node itself or calls require_present.
    if (!node) return {};
    if (!node->is_string()) fail(std::string(key) + " must be a string", line_of(node));
    return node->as_string()->get();
}

// A missing key has no place in the file, so the caller supplies the line: the entry's line for a
// module, 0 for the top table.
void require_present(const toml::table& table, std::string_view key, std::uint32_t line) {
    if (!table.contains(key)) fail("missing '" + std::string(key) + "'", line);
}

void check_unknown_keys(const toml::table& table, std::span<const std::string_view> allowed) {
    if (auto unknown = find_unknown_key(table, allowed)) {
        fail(std::move(unknown->message), unknown->line);
    }
}

bool read_bool(const toml::table& table, std::string_view key, bool fallback) {
    const toml::node* node = table.get(key);
    // The fallback is for an absent key only; a value of another type, such as 1 or "true", is an
    // error and not converted.
    if (!node) return fallback;
    if (!node->is_boolean()) fail(std::string(key) + " must be true or false", line_of(node));
    return node->as_boolean()->get();
}

// false (0) or "opt-in" (1); `true` is refused so that an author states the opt-in in words.
std::uint32_t read_opt_in(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (!node) return 0;
    if (node->is_boolean() && !node->as_boolean()->get()) return 0;
    if (node->is_string() && node->as_string()->get() == "opt-in") return 1;
    fail(std::string(key) + " must be false or \"opt-in\"", line_of(node));
}

bool is_lower_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string id_rule_message(std::string_view id) {
    // The reserved id gets its own text, as is_plugin_id refuses it by a separate test and not by
    // the pattern named below.
    if (id == kReservedPluginId) return std::string(kReservedIdText);
    return "id '" + std::string(id) +
           "' must match [a-z0-9-]+ (max 64 characters) and not be a Windows device name "
           "(con, prn, aux, nul, com0-9, lpt0-9)";
}

bool is_entry_name(std::string_view entry) {
    // Without separators and colons the entry can be neither a path nor a drive or stream name, so
    // it stays a plain name in the plugin folder. The ending is case-sensitive: "Mod.DLL" is
    // refused.
    if (entry.find_first_of("/\\:") != std::string_view::npos) return false;
    return entry.size() >= 4 && entry.substr(entry.size() - 4) == ".dll";
}

// A relative file name inside the plugin folder, possibly in a subfolder, ending in .toml.
bool is_toml_file_name(std::string_view name) {
    // A colon would allow a drive such as "C:x.toml" or a stream name, and a leading separator
    // would make the path start at a root.
    if (name.empty() || name.find(':') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view piece = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Each piece between separators is tested, so the path cannot climb out of the folder:
        // "lang/en.toml" passes, "a/../b.toml" fails on ".." and "a//b.toml" fails on the empty
        // piece.
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return name.size() >= 5 && name.substr(name.size() - 5) == ".toml";
}

bool is_url(std::string_view text) {
    // Holds the length of the matched scheme, 8 or 7, so that the size test below can ask for at
    // least one character after it.
    std::size_t scheme = 0;
    if (text.starts_with("https://")) {
        scheme = 8;
    } else if (text.starts_with("http://")) {
        scheme = 7;
    } else {
        return false;
    }
    if (text.size() <= scheme) return false;
    for (const char c : text) {
        // Refuses blanks and control characters. Where char is signed, the bytes of a UTF-8
        // character are negative and would be refused too without the cast.
        if (static_cast<unsigned char>(c) <= 32) return false;
    }
    return true;
}

std::string read_url(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (!node) return {};
    // Only an absent key gives an empty result; a key set to "" fails here because it has no
    // scheme.
    if (!node->is_string() || !is_url(node->as_string()->get())) {
        fail(std::string(key) + " must be an http(s) URL", line_of(node));
    }
    return node->as_string()->get();
}

std::string read_file_name(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    std::string name = optional_string(table, key);
    // The node tells an absent key, which is allowed, from one set to "", which is_toml_file_name
    // refuses.
    if (node && !is_toml_file_name(name)) {
        fail(std::string(key) + " must be a .toml file inside the plugin folder", line_of(node));
    }
    return name;
}

std::vector<std::string> read_string_list(const toml::table& table, std::string_view key) {
    std::vector<std::string> texts;
    const toml::node* node = table.get(key);
    if (!node) return texts;
    const std::string message = std::string(key) + " must be an array of strings";
    const toml::array* array = node->as_array();
    if (!array) fail(message, line_of(node));
    for (const toml::node& element : *array) {
        // The message is the same as for a value that is no array, but the line is that of the
        // element at fault.
        if (!element.is_string()) fail(message, line_of(element));
        texts.push_back(element.as_string()->get());
    }
    return texts;
}

VersionReq read_requirement(const toml::table& entry) {
    const toml::node* node = entry.get("version");
    // as_string() gives null for a value that is no string, so the caller must have run
    // optional_string on "version" first. An absent version counts as "*".
    const std::string text = node ? node->as_string()->get() : std::string("*");
    std::optional<VersionReq> requirement = VersionReq::parse(text);
    if (!requirement) fail("version '" + text + "' is not a SemVer range", line_of(node));
    return std::move(*requirement);
}

// The id of a [[dependencies]] or [[conflicts]] entry; strings already checked.
std::string read_entry_id(const toml::table& entry) {
    const toml::node* node = entry.get("id");
    std::string id = node ? node->as_string()->get() : std::string();
    if (!is_plugin_id(id)) fail(id_rule_message(id), line_of(node));
    return id;
}

// Runs `check` on each element of an array of tables, with "<context> #n: " in front of
// any failure.
template <typename Check>
void for_each_entry(const toml::array& array, std::string_view context, Check check) {
    // Entries are numbered from 1 in messages.
    std::size_t number = 0;
    for (const toml::node& element : array) {
        ++number;
        try {
            const toml::table* entry = element.as_table();
            if (!entry) fail("must be a table", line_of(element));
            check(*entry);
        } catch (Fail& failure) {
            // The exception is caught by reference, so the bare throw below passes on the changed
            // message. A third module without a name text leaves here as "[[modules]] #3: name
            // must not be empty", and parse_manifest then puts the file name in front.
            failure.message =
                std::string(context) + " #" + std::to_string(number) + ": " + failure.message;
            throw;
        }
    }
}

std::vector<Dependency> read_dependencies(const toml::table& top) {
    std::vector<Dependency> dependencies;
    const toml::node* node = top.get("dependencies");
    if (!node) return dependencies;
    const toml::array* array = node->as_array();
    if (!array) fail("dependencies must be an array of tables ([[dependencies]])", line_of(node));
    for_each_entry(*array, "[[dependencies]]", [&](const toml::table& entry) {
        check_unknown_keys(entry, kDependencyKeys);
        // These two calls are made only for their type check, and their results are dropped.
        // read_entry_id and read_requirement use the values as strings without asking again, so
        // the calls must stay in front of them.
        optional_string(entry, "id");
        optional_string(entry, "version");
        Dependency dependency;
        dependency.id = read_entry_id(entry);
        dependency.version = read_requirement(entry);
        dependency.optional = read_bool(entry, "optional", false);
        dependencies.push_back(std::move(dependency));
    });
    return dependencies;
}

std::vector<Conflict> read_conflicts(const toml::table& top, std::string_view own_id) {
    std::vector<Conflict> conflicts;
    const toml::node* node = top.get("conflicts");
    if (!node) return conflicts;
    const toml::array* array = node->as_array();
    if (!array) fail("conflicts must be an array of tables ([[conflicts]])", line_of(node));
    for_each_entry(*array, "[[conflicts]]", [&](const toml::table& entry) {
        check_unknown_keys(entry, kConflictKeys);
        // Type checks for the two readers below, as in read_dependencies.
        optional_string(entry, "id");
        optional_string(entry, "version");
        Conflict conflict;
        conflict.id = read_entry_id(entry);
        conflict.version = read_requirement(entry);
        // own_id has passed is_plugin_id by the time read_manifest calls this, so the comparison
        // is between two valid ids.
        if (conflict.id == own_id) {
            fail("a plugin cannot conflict with itself", line_of(entry.get("id")));
        }
        conflicts.push_back(std::move(conflict));
    });
    return conflicts;
}

std::vector<ModuleDecl> read_modules(const toml::table& top) {
    std::vector<ModuleDecl> modules;
    const toml::node* node = top.get("modules");
    if (!node) return modules;
    const toml::array* array = node->as_array();
    // Leaving modules out is fine and gives an empty list, but an empty array written in the file
    // is an error.
    if (!array || array->empty()) {
        fail("modules must be a non-empty array of tables ([[modules]])", line_of(node));
    }
    if (array->size() > kMaxModules) {
        fail("more than " + std::to_string(kMaxModules) + " [[modules]]", line_of(node));
    }
    for_each_entry(*array, "[[modules]]", [&](const toml::table& entry) {
        check_unknown_keys(entry, kModuleKeys);
        // Presence is tested first so that a missing key is named as missing, instead of showing
        // up as an empty id or name. It also means that the fallback for affects_gameplay below is
        // not used.
        for (const std::string_view key : {"id", "name", "affects_gameplay"}) {
            require_present(entry, key, line_of(entry));
        }
        ModuleDecl module;
        module.id = optional_string(entry, "id");
        module.name = optional_string(entry, "name");
        module.description = optional_string(entry, "description");
        module.group = optional_string(entry, "group");
        module.affects_gameplay = read_bool(entry, "affects_gameplay", false);
        module.allow_ironman = read_opt_in(entry, "allow_ironman");
        module.allow_multiplayer = read_opt_in(entry, "allow_multiplayer");
        module.default_on = read_bool(entry, "default", true);
        const std::uint32_t id_line = line_of(entry.get("id"));
        if (!is_module_id(module.id)) {
            fail("id '" + module.id + "' must match [a-z][a-z0-9_]* (max 32 characters)", id_line);
        }
        if (module.name.empty()) fail("name must not be empty", line_of(entry.get("name")));
        // Ids have to be unique within a plugin: two equal ones would share a module_key, and
        // find_module would only ever find the first.
        for (const ModuleDecl& earlier : modules) {
            if (earlier.id == module.id) {
                fail("module '" + module.id + "' is declared twice", id_line);
            }
        }
        // Only gameplay modules are suspended in ironman and multiplayer, so an opt-in on
        // any other module would promise the player a choice that does nothing.
        if (!module.affects_gameplay) {
            // With both opt-ins set, allow_ironman is the one reported, and the line is that of
            // the key named here.
            const char* opted = module.allow_ironman == 1       ? "allow_ironman"
                                : module.allow_multiplayer == 1 ? "allow_multiplayer"
                                                                : nullptr;
            if (opted) {
                fail("a module with affects_gameplay = false is never suspended; remove its opt-in",
                     line_of(entry.get(opted)));
            }
        }
        modules.push_back(std::move(module));
    });
    return modules;
}

void check_api(const toml::table& top) {
    const toml::node* node = top.get("api");
    const std::uint32_t line = line_of(node);
    if (!node || !node->is_integer() || node->as_integer()->get() < 1) {
        fail("missing or invalid 'api'", line);
    }
    const std::int64_t api = node->as_integer()->get();
    // The only bare failure: its text goes out without "plugin.toml: " in front.
    if (api == 1) throw Fail{"plugin API 1: update the plugin", line, true};
    // What remains accepted is 2 up to kPluginApi.
    if (api > kPluginApi) {
        fail("plugin API " + std::to_string(api) + " is newer than this Trevn supports (API " +
                 std::to_string(kPluginApi) + "): update Trevn",
             line);
    }
}

Manifest read_manifest(const toml::table& top, std::uint32_t& symbols_line,
                       std::uint32_t& settings_line) {
    // The API is checked before the keys, so a manifest for another API gets the advice to update
    // and not a complaint about a key this reader does not know.
    check_api(top);
    check_unknown_keys(top, kTopKeys);
    for (const std::string_view key : {"id", "name", "version", "entry"}) {
        require_present(top, key, 0);
    }
    Manifest manifest;
    // check_api has already made sure that api is present and an integer.
    manifest.api = top.get("api")->as_integer()->get();
    manifest.id = optional_string(top, "id");
    manifest.name = optional_string(top, "name");
    // The text values are all read for their type before their content is looked at, so a wrong
    // type further down is reported ahead of a bad id or version.
    const std::string version_text = optional_string(top, "version");
    manifest.entry = optional_string(top, "entry");
    manifest.description = optional_string(top, "description");
    const std::string phase = optional_string(top, "phase");

    if (manifest.name.empty()) fail("name must not be empty", line_of(top.get("name")));
    if (!is_plugin_id(manifest.id)) fail(id_rule_message(manifest.id), line_of(top.get("id")));
    std::optional<Version> version = Version::parse(version_text);
    if (!version) {
        fail("version '" + version_text + "' is not SemVer (MAJOR.MINOR.PATCH)",
             line_of(top.get("version")));
    }
    manifest.version = std::move(*version);
    if (!is_entry_name(manifest.entry)) {
        fail("entry must be a .dll file name inside the plugin folder", line_of(top.get("entry")));
    }
    // Asks for the node and not the text: without the key the phase keeps the value a new Manifest
    // has, while phase = "" is an error.
    if (const toml::node* node = top.get("phase")) {
        if (phase == "early") {
            manifest.phase = kPhaseEarly;
        } else if (phase == "main") {
            manifest.phase = kPhaseMain;
        } else {
            fail("phase must be \"early\" or \"main\"", line_of(node));
        }
    }
    if (const toml::node* node = top.get("trevn")) {
        std::optional<VersionReq> requirement;
        // A value that is no string leaves the requirement empty, so a wrong type and an
        // unreadable range share the message below.
        if (node->is_string()) requirement = VersionReq::parse(node->as_string()->get());
        if (!requirement) {
            fail("trevn must be a SemVer range string, e.g. \">=1.0.0\"", line_of(node));
        }
        manifest.trevn = std::move(requirement);
    }
    // Tested apart from the required keys above so that the message can name the two accepted
    // values.
    if (!top.contains("affects_gameplay")) fail("missing 'affects_gameplay' (true or false)", 0);
    manifest.affects_gameplay = read_bool(top, "affects_gameplay", false);
    manifest.allow_ironman = read_opt_in(top, "allow_ironman");
    manifest.allow_multiplayer = read_opt_in(top, "allow_multiplayer");
    manifest.symbols = read_file_name(top, "symbols");
    manifest.settings = read_file_name(top, "settings");
    manifest.issues = read_url(top, "issues");
    manifest.repository = read_url(top, "repository");
    manifest.authors = read_string_list(top, "authors");
    manifest.load_after = read_string_list(top, "load_after");
    // The caller gets the lines of the two file names, or 0 for a key that is absent. They are set
    // before the arrays are read, so a failure in those leaves them filled until parse_manifest
    // clears them.
    symbols_line = line_of(top.get("symbols"));
    settings_line = line_of(top.get("settings"));
    manifest.dependencies = read_dependencies(top);
    // The plugin's own id goes along so that an entry naming the plugin itself can be refused.
    manifest.conflicts = read_conflicts(top, manifest.id);
    manifest.modules = read_modules(top);
    return manifest;
}

}  // namespace

bool Manifest::any_affects_gameplay() const {
    // The plugin's own flag and those of its modules are independent: a plugin with
    // affects_gameplay = false and one gameplay module still gives true.
    if (affects_gameplay) return true;
    for (const ModuleDecl& module : modules) {
        if (module.affects_gameplay) return true;
    }
    return false;
}

ManifestResult parse_manifest(std::string_view text, const std::filesystem::path& folder,
                              std::uint32_t& symbols_line, std::uint32_t& settings_line) {
    // Cleared at the start because a syntax error returns before read_manifest could set them.
    symbols_line = 0;
    settings_line = 0;
    ManifestResult result;
    try {
        toml::table top;
        try {
            top = parse_toml(text, std::string_view("plugin.toml"));
        } catch (const toml::parse_error& error) {
            const std::uint32_t line = error.source().begin.line;
            result.error = "plugin.toml: " + std::string(error.description()) + " (line " +
                           std::to_string(line) + ")";
            result.line = line;
            return result;
        }
        Manifest manifest = read_manifest(top, symbols_line, settings_line);
        // The folder is not part of the text, so it is filled in from the caller's argument.
        manifest.folder = folder;
        result.manifest = std::move(manifest);
    } catch (const Fail& failure) {
        // The failure may have come after the two lines were set, and without a manifest they must
        // not point anywhere.
        symbols_line = 0;
        settings_line = 0;
        result.error = failure.bare ? failure.message : "plugin.toml: " + failure.message;
        result.line = failure.line;
    }
    return result;
}

bool is_plugin_id(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    // Hyphens are allowed inside an id but not at its ends: "my-mod" passes, "-mod" and "mod-" do
    // not.
    if (text.front() == '-' || text.back() == '-') return false;
    for (const char c : text) {
        if (!is_lower_or_digit(c) && c != '-') return false;
    }
    // Windows keeps these names for devices, so they cannot serve as ordinary file or folder
    // names. Only the whole id counts: "con" is refused, "con-fix" is not.
    for (const std::string_view device : {"con", "prn", "aux", "nul"}) {
        if (text == device) return false;
    }
    // The size of exactly 4 limits this to one digit: "com7" is refused, while "com10" and "comb"
    // pass.
    if (text.size() == 4 && (text.starts_with("com") || text.starts_with("lpt")) &&
        text[3] >= '0' && text[3] <= '9') {
        return false;
    }
    return text != kReservedPluginId;
}

bool is_module_id(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    // The first character must be a letter: "x2" passes, "2x" and "_x" do not.
    if (text.front() < 'a' || text.front() > 'z') return false;
    for (const char c : text) {
        if (!is_lower_or_digit(c) && c != '_') return false;
    }
    return true;
}

std::string module_key(const Manifest& manifest, const ModuleDecl& module) {
    // Neither kind of id may contain a dot, so a key splits in just one way and cannot equal a
    // plugin id: "my-mod" and "fast_ui" give "my-mod.fast_ui".
    return manifest.id + "." + module.id;
}

Manifest module_as_plugin(const Manifest& manifest, const ModuleDecl& module) {
    // Whatever is not replaced below stays the plugin's, such as version, entry, folder and
    // dependencies. The new id contains a dot, so it would not pass is_plugin_id.
    Manifest copy = manifest;
    copy.id = module_key(manifest, module);
    copy.name = manifest.name + ": " + module.name;
    // A module without a description keeps the plugin's.
    if (!module.description.empty()) copy.description = module.description;
    copy.affects_gameplay = module.affects_gameplay;
    copy.allow_ironman = module.allow_ironman;
    copy.allow_multiplayer = module.allow_multiplayer;
    // With the list empty, any_affects_gameplay on the copy answers for this module alone and not
    // for its siblings.
    copy.modules.clear();
    return copy;
}

const ModuleDecl* find_module(const Manifest& manifest, std::string_view id) {
    for (const ModuleDecl& module : manifest.modules) {
        // The pointer leads into manifest.modules, so it is good only while that manifest lives
        // and its list is not changed. An id that is not found gives null.
        if (module.id == id) return &module;
    }
    return nullptr;
}

}  // namespace trevn
