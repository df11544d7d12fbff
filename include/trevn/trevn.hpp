// The C++ SDK of Trevn plugins: the plugin class, errors, the host, hook objects, symbols,
// settings, services and events, over the C interface of trevn.h. A plugin derives one class
// from trevn::Plugin, names it with TREVN_PLUGIN(Class) in one source file, and links the
// SDK's static library. No exception ever crosses into the loader: load() failures become a
// result code and one log line, and callbacks run inside a guard.
#pragma once

#include <atomic>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "trevn/trevn.h"
#include "trevn/trevn_symbols.hpp"

namespace trevn {

// ---------------------------------------------------------------------------------------------
// Text formatting with "{}" placeholders (the compilers the project supports have no
// std::format). Each "{}" takes the next argument: texts, integers, bools ("true", "false"),
// floating-point numbers (shortest form that reads back), void pointers ("0x" and lower-case
// hexadecimal digits) and char. "{{" and "}}" stand for single braces. Anything else between
// braces, a lone brace, or fewer arguments than placeholders throws FormatError; a type that
// cannot be formatted does not compile.

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace format_detail {

template <class T>
inline constexpr bool kUnsupported = false;

struct Arg {
    void (*append)(std::string& out, const void* value);
    const void* value;
};

template <class T>
void append_number(std::string& out, T number) {
    char buffer[128];
    std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (written.ec != std::errc{}) throw FormatError("a number could not be formatted");
    out.append(buffer, written.ptr);
}

inline void append_pointer(std::string& out, const void* pointer) {
    char buffer[2 + 2 * sizeof(void*)];
    std::to_chars_result written = std::to_chars(buffer + 2, buffer + sizeof buffer,
                                                 reinterpret_cast<std::uintptr_t>(pointer), 16);
    buffer[0] = '0';
    buffer[1] = 'x';
    out.append(buffer, written.ptr);
}

template <class T>
void append(std::string& out, const void* value) {
    const T& v = *static_cast<const T*>(value);
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        out += v;
    } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
        append_number(out, v);
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        if (v == nullptr) throw FormatError("a null text");
        out += v;
    } else if constexpr (std::is_array_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        out.append(v, strnlen(v, std::extent_v<T>));
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        out += v;
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        out += "0x0";
    } else if constexpr (std::is_same_v<T, void*> || std::is_same_v<T, const void*> ||
                         std::is_same_v<T, volatile void*> ||
                         std::is_same_v<T, const volatile void*>) {
        append_pointer(out, const_cast<const void*>(v));
    } else {
        static_assert(kUnsupported<T>, "trevn::format cannot format this type");
    }
}

inline void format_into(std::string& out, std::string_view text, const Arg* args,
                        std::size_t count) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == '{' && !doubled) {
            if (i + 1 >= text.size() || text[i + 1] != '}') {
                throw FormatError("only {} placeholders are supported");
            }
            if (next >= count) throw FormatError("more {} than arguments");
            args[next].append(out, args[next].value);
            ++next;
            ++i;
        } else if (c == '}' && !doubled) {
            throw FormatError("a } without its {");
        } else {
            out += c;
            if (c == '{' || c == '}') ++i;
        }
    }
}

}  // namespace format_detail

template <class... Args>
std::string format(std::string_view text, const Args&... args) {
    const format_detail::Arg list[sizeof...(Args) + 1] = {{&format_detail::append<Args>, &args}...,
                                                          {nullptr, nullptr}};
    std::string out;
    out.reserve(text.size() + 16 * sizeof...(Args));
    format_detail::format_into(out, text, list, sizeof...(Args));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Errors and results.

// The SDK's exception: a TrevnResult and a readable text.
class Error : public std::exception {
public:
    int code;
    std::string message;

    Error(int code, std::string message) : code(code), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// The loader's words for a TrevnResult; "unknown result" for any other number.
const char* result_name(int code) noexcept;

// Returns for 0; otherwise throws Error(result, "{operation} {name}: {result text}"), or
// "{operation}: {result text}" when name is empty.
void check(TrevnResult result, const char* operation, std::string_view name = {});

// ---------------------------------------------------------------------------------------------
// The plugin object and the export.

struct Host;

// The plugin's one object: made with new when the loader calls trevn_plugin_load, never
// deleted. A load() that throws fails the plugin; the loader then takes out every change the
// plugin made during the call.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void load(Host& host) = 0;
};

// Defined by TREVN_PLUGIN: makes the plugin object with new.
Plugin* create_plugin();

// The body of trevn_plugin_load. Answers 9 for a table it cannot use (null, another interface
// version, shorter than 240 bytes) and keeps nothing; else keeps the table and the handle,
// creates the plugin object and runs its load(): 0, the Error's code (10 for 0), or 10 for
// any other exception, each failure with one "load() failed: ..." line. Never throws.
TrevnResult load_plugin(const TrevnHost* host, TrevnPlugin* self) noexcept;

// The line written when load() fails, under the plugin's own handle.
void log_load_failure(const char* text) noexcept;

// The callback guard's report: logs the first exception of one callback ("event" or
// "setting" kind) once, at error level; later calls with the same flag write nothing.
void report_callback_exception(std::atomic<bool>& logged, const char* kind, std::string_view name,
                               const char* what) noexcept;

// True when the table's version text names a loader newer than 1.25.0; an unreadable or null
// text counts as older.
bool host_newer_than_1_25_0(const TrevnHost& table) noexcept;

// ---------------------------------------------------------------------------------------------
// Settings. A plugin's generated settings.gen.hpp derives one type per setting from
// Setting<T> (adding setting_name, restart, default_value and the limits) and makes one
// object from the setting's id: cfg::<name>.get() reads the value in effect.

// A key binding: the virtual-key code in the low byte, TREVN_KEY_SHIFT, TREVN_KEY_CTRL and
// TREVN_KEY_ALT above it.
struct Key {
    std::int64_t code = 0;
    friend constexpr bool operator==(Key, Key) = default;
};

namespace detail {
bool setting_bool(TrevnSetting id);
std::int64_t setting_int(TrevnSetting id);
double setting_float(TrevnSetting id);
std::string setting_string(TrevnSetting id);
}  // namespace detail

// T is bool, std::int64_t, double, std::string, Key or the enum of an enum setting.
template <class T>
struct Setting {
    TrevnSetting id;

    // The value in effect, read with the plugin's own handle; Error 8 before the load.
    T get() const {
        if constexpr (std::is_same_v<T, bool>) {
            return detail::setting_bool(id);
        } else if constexpr (std::is_same_v<T, double>) {
            return detail::setting_float(id);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return detail::setting_string(id);
        } else if constexpr (std::is_same_v<T, Key>) {
            return Key{detail::setting_int(id)};
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(detail::setting_int(id));
        } else {
            static_assert(std::is_same_v<T, std::int64_t>, "not a type of setting");
            return detail::setting_int(id);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Hook objects: one change each, usually statics. Placing a hook object that is placed, or
// being placed on another thread, throws Error 1 without asking the loader; remove() takes
// the change out again and the destructor does so at the latest.

namespace detail {
// Takes the change out with the plugin's own handle; a free or busy cell makes no call.
void remove_change(std::atomic<std::uint64_t>& change) noexcept;
}  // namespace detail

class Hook {
public:
    // 0 when free; a reserved busy value while a placement runs; else the loader's change id.
    std::atomic<std::uint64_t> change{0};
    // The entry a detour calls to run the original (function hook, import replacement), or
    // the previous call target (call redirect). Kept after remove().
    void* original = nullptr;

    constexpr Hook() = default;
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    ~Hook() { remove(); }

    void remove() noexcept { detail::remove_change(change); }

private:
    friend struct Host;
    // A loader of 1.25.0 or older may write the original's cell when it refuses a placement,
    // and again while the change lives. A hook that already holds an original lets such a
    // loader write the cell of a jump slot, and `original` becomes the slot, which always
    // jumps where the cell says. Without executable memory for a slot the loader writes here
    // and the value is copied over on success.
    void* older_loader_cell_ = nullptr;
};

// A swapped pointer slot: the same rules as Hook; previous is what the slot held.
class PointerSwap {
public:
    std::atomic<std::uint64_t> change{0};
    void* previous = nullptr;

    constexpr PointerSwap() = default;
    PointerSwap(const PointerSwap&) = delete;
    PointerSwap& operator=(const PointerSwap&) = delete;
    ~PointerSwap() { remove(); }

    void remove() noexcept { detail::remove_change(change); }
};

// The recorder of one change group of a handle (Host::change_group uses it): begins the
// group, lists the hooks placed with that handle until the group ends, and frees them again
// when the loader drops the group.
class ChangeGroup {
public:
    // Begins the group; Error for a refusal ("begin_group").
    explicit ChangeGroup(TrevnPlugin* handle);
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;
    // Cancels a group that was neither committed nor cancelled.
    ~ChangeGroup();

    // Drops the group; its hooks are free again.
    void cancel() noexcept;
    // Applies the group; when the loader refuses, its hooks are free again and Error follows
    // ("commit_group").
    void commit();

private:
    TrevnPlugin* handle_;
    bool open_ = true;
};

// ---------------------------------------------------------------------------------------------
// The host: on whose behalf a call is made. A null self is the plugin's own handle (the Host
// that load() receives); a module's Host holds the module's handle. Symbols, values, services
// found, the data folder, published events, setting reads and hook removal always use the
// plugin's own handle; log lines, hooks, groups, subscriptions and service registrations use
// self.

template <class S>
concept NamedSymbol = requires(const S& symbol) {
    { S::symbol_name } -> std::convertible_to<const char*>;
    { symbol.id } -> std::convertible_to<TrevnSymbol>;
};

template <class S>
concept NamedSetting = requires(const S& setting) {
    { S::setting_name } -> std::convertible_to<const char*>;
    { setting.id } -> std::convertible_to<TrevnSetting>;
};

namespace detail {

template <class P>
void* untyped(P* pointer) {
    if constexpr (std::is_function_v<P>) {
        return reinterpret_cast<void*>(pointer);
    } else {
        return const_cast<void*>(static_cast<const volatile void*>(pointer));
    }
}

template <class F>
struct EventSubscription {
    F callable;
    std::string event;
    std::atomic<bool> logged{false};
};

template <class F>
struct SettingSubscription {
    F callable;
    TrevnSetting id;
    const char* name;
    std::atomic<bool> logged{false};
};

template <class F>
void event_trampoline(const char*, const void* payload, void* context) noexcept {
    auto* subscription = static_cast<EventSubscription<F>*>(context);
    try {
        subscription->callable(payload);
    } catch (const std::exception& error) {
        report_callback_exception(subscription->logged, "event", subscription->event, error.what());
    } catch (...) {
        report_callback_exception(subscription->logged, "event", subscription->event,
                                  "an unknown exception");
    }
}

template <class F>
void setting_trampoline(TrevnSetting, void* context) noexcept {
    auto* subscription = static_cast<SettingSubscription<F>*>(context);
    try {
        subscription->callable();
    } catch (const std::exception& error) {
        report_callback_exception(subscription->logged, "setting", subscription->name,
                                  error.what());
    } catch (...) {
        report_callback_exception(subscription->logged, "setting", subscription->name,
                                  "an unknown exception");
    }
}

}  // namespace detail

struct Host {
    TrevnPlugin* self = nullptr;

    // The table kept by trevn_plugin_load; Error 8 before that.
    static const TrevnHost& table();
    // self, or the plugin's own handle when self is null.
    TrevnPlugin* handle() const noexcept;

    // One line of trevn/trevn.log in the name of self. A line that cannot be formatted is
    // written as "(a log line could not be formatted)"; before the load nothing is written.
    template <class... Args>
    void log(TrevnLogLevel level, std::string_view format, const Args&... args) const noexcept {
        try {
            std::string line = trevn::format(format, args...);
            write_log(level, line.c_str());
        } catch (...) {
            write_log(level, "(a log line could not be formatted)");
        }
    }

    // Symbols.
    // The symbol's address; Error 2 when it is not declared or absent on this build.
    template <NamedSymbol S>
    void* address_of(const S& symbol) const {
        return address_or_throw(symbol.id, S::symbol_name);
    }
    // Whether the symbol has an address on this build; no error when it has none.
    template <class S>
    bool has(const S& symbol) const {
        return has_address(symbol.id);
    }
    // The symbol's values.<value> for this build; Error for a value it does not have.
    template <NamedSymbol S>
    std::uint64_t symbol_value(const S& symbol, const char* value) const {
        return read_value(symbol.id, S::symbol_name, value);
    }

    // Settings: the callable runs (without arguments) after the value in effect changed.
    template <NamedSetting S, class F>
    void subscribe_setting(const S& setting, F callable) const {
        auto subscription = std::make_unique<detail::SettingSubscription<F>>(
            std::move(callable), setting.id, S::setting_name);
        subscribe_setting_with(setting.id, S::setting_name, &detail::setting_trampoline<F>,
                               subscription.get());
        subscription.release();  // the loader keeps calling it until the process ends
    }

    // Events: the callable runs with the payload (const void*) on the publishing thread.
    template <class F>
    void subscribe(const char* event, F callable) const {
        auto subscription = std::make_unique<detail::EventSubscription<F>>(
            std::move(callable), event != nullptr ? event : "");
        subscribe_with(event, &detail::event_trampoline<F>, subscription.get());
        subscription.release();  // the loader keeps calling it until the process ends
    }
    // Runs every subscriber now, on this thread; the loader's answer, not checked.
    TrevnResult publish(const char* event, const void* payload) const;

    // Services: a table whose first 64-bit word is its size in bytes.
    void register_service(const char* name, std::uint32_t version, const void* table) const;
    // The table, or null; check its size word before using a slot.
    const void* get_service(const char* name, std::uint32_t version) const;

    // The plugin's data folder, trevn/data/<plugin id>, owned by the loader.
    const wchar_t* data_dir() const;
    // The Host of one of the plugin's modules; Error for a module that is off or unknown.
    Host module(const char* name) const;

    // Hooks.
    template <NamedSymbol F>
    void hook_function(Hook& hook, const F& function, typename F::Pointer detour) const {
        hook_function_with(hook, function.id, F::symbol_name, detail::untyped(detour));
    }
    // A function outside eu4.exe (the loader refuses raw addresses inside the game). The
    // label is the caller's own name for the hook; the loader names such a change by its
    // address and takes no label, so it is not passed on.
    void hook_function_at(Hook& hook, void* target, void* detour,
                          std::string_view label = {}) const;
    template <class Fn>
    requires std::is_function_v<Fn>
    void hook_function_at(Hook& hook, void* target, Fn* detour, std::string_view label = {}) const {
        hook_function_at(hook, target, detail::untyped(detour), label);
    }
    void replace_import(Hook& hook, const char* module, const char* function,
                        void* replacement) const;
    template <class Fn>
    requires std::is_function_v<Fn>
    void replace_import(Hook& hook, const char* module, const char* function,
                        Fn* replacement) const {
        replace_import(hook, module, function, detail::untyped(replacement));
    }
    template <NamedSymbol S, class T>
    void redirect_call(Hook& hook, const S& site, T* target) const {
        redirect_call_with(hook, site.id, S::symbol_name, detail::untyped(target));
    }
    template <NamedSymbol S, class T>
    void swap_pointer(PointerSwap& swap, const S& slot, T* value) const {
        swap_pointer_with(swap, slot.id, S::symbol_name, detail::untyped(value));
    }

    // Places every hook of place() as one change group of self: the loader applies them
    // together, or none. When place() throws or the commit is refused, the group is dropped,
    // its hook objects are free again, and the exception goes on.
    template <class Place>
    void change_group(Place&& place) const {
        ChangeGroup group(handle());
        try {
            std::forward<Place>(place)();
        } catch (...) {
            group.cancel();
            throw;
        }
        group.commit();
    }

private:
    void write_log(TrevnLogLevel level, const char* text) const noexcept;
    void* address_or_throw(TrevnSymbol id, const char* name) const;
    bool has_address(TrevnSymbol id) const;
    std::uint64_t read_value(TrevnSymbol id, const char* name, const char* value) const;
    void subscribe_setting_with(TrevnSetting id, const char* name, TrevnSettingFn trampoline,
                                void* context) const;
    void subscribe_with(const char* event, TrevnEventFn trampoline, void* context) const;
    void hook_function_with(Hook& hook, TrevnSymbol id, const char* name, void* detour) const;
    void redirect_call_with(Hook& hook, TrevnSymbol id, const char* name, void* target) const;
    void swap_pointer_with(PointerSwap& swap, TrevnSymbol id, const char* name, void* value) const;
};

namespace detail {
void* data_address(TrevnSymbol id, const char* value);
}  // namespace detail

// The address of a datum: the symbol's own address (Error 2 when it has none), or the image
// base plus the named value, read with the plugin's own handle. Errors name the symbol
// "(unnamed symbol)".
template <class T>
T* symbol_address(const Data<T>& data) {
    return static_cast<T*>(detail::data_address(data.id, data.value));
}

}  // namespace trevn

// Names the plugin's class (default-constructible, derived from trevn::Plugin) and defines the
// DLL's export trevn_plugin_load. Use it once, at namespace scope, in one source file.
#define TREVN_PLUGIN(Class)                                                               \
    ::trevn::Plugin* trevn::create_plugin() {                                             \
        return new Class();                                                               \
    }                                                                                     \
    extern "C" __declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, \
                                                                   TrevnPlugin* self) {   \
        return ::trevn::load_plugin(host, self);                                          \
    }
