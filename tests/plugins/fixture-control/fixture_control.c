/* Drives the loader's control service as the overlay does, in a fixed order, and logs every
   answer: at its load (early, before the game's code runs), when the first game session
   starts (the game double's multiplayer script), and once the main phase is over
   (trevn.plugins_loaded) and that session has ended again. "control: done" follows. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "../fixture.h"
#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"

/* Positions of this plugin's settings as the control service counts them, from 0. They have to
   follow the order in which the plugin declares its settings. */
enum { STRENGTH, CAPTION };

/* Set in trevn_plugin_load before the subscriptions are made, so the event callbacks use it
   without a null check. */
static const TrevnControlApi* api;
/* Becomes 1 when on_session has finished its checks; wait_for_the_session polls it, possibly from
   another thread. */
static volatile LONG session_checked;

/* What a text callback received. */
typedef struct Captured {
    char text[1024];
    /* The full length the service passed, which can be larger than what text holds. */
    size_t size;
    int calls;
} Captured;

/* Text callback for the service; user has to point to a Captured. A further call replaces the text
   and size of the one before, while calls goes on counting. */
static void capture(void* user, const char* text, size_t size) {
    Captured* captured = (Captured*)user;
    /* Keeps at most 1023 bytes, so the terminator always fits: a text of 2000 bytes leaves 1023 in
       text and 2000 in size. */
    size_t kept = size < sizeof captured->text - 1 ? size : sizeof captured->text - 1;
    memcpy(captured->text, text, kept);
    captured->text[kept] = '\0';
    captured->size = size;
    captured->calls += 1;
}

static void report_status(const char* when) {
    TrevnControlStatus status;
    memset(&status, 0, sizeof status); /* size word 0: the whole record */
    api->status(&status);
    say("status %s: size %u, plugins loaded %u, plugins %u, loaded %u, failed %u, not loading "
        "%u, session %u, multiplayer %u, locked %u, gameplay %u '%s', multiplayer '%s'",
        when, status.size, status.plugins_loaded, status.plugin_count, status.loaded_count,
        status.failed_count, status.not_loading_count, status.in_session, status.multiplayer,
        status.settings_locked, status.gameplay_count, status.gameplay_fingerprint,
        status.multiplayer_fingerprint);
}

/* Shared by the requests made here, each of which writes its outcome over the last, so it has to
   be logged before the next request. */
static TrevnControlAnswer answer;

/* The request is written as the second argument, so it has run and filled answer before this
   function reads it. */
static const char* say_answer(const char* what, TrevnResult result) {
    say("%s: %d ok %u '%s'", what, result, answer.ok, answer.message);
    return answer.message;
}

/* The index among the mod plugins of the one with that id; -1 when none. */
static int32_t mod_plugin_index(const char* id, TrevnControlModPlugin* out) {
    for (uint32_t i = 0; i < api->mod_plugin_count(); ++i) {
        /* Set anew for each pass because the same record is used again and the service reads its
           capacity from this word. */
        out->size = sizeof *out;
        if (api->mod_plugin_at(i, out) && strcmp(out->id, id) == 0) return (int32_t)i;
    }
    /* out now holds the last record read, or nothing at all when the list is empty, so callers
       have to look at the index before they use it. */
    return -1;
}

static void say_mod_plugin(const char* when, const char* id) {
    TrevnControlModPlugin plugin;
    const int32_t index = mod_plugin_index(id, &plugin);
    if (index < 0) {
        say("mod plugin %s %s: none", id, when);
        return;
    }
    say("mod plugin %s %s: %s, bound %u, approvable %u, approved now %u, revoked now %u, "
        "loaded %u",
        id, when, plugin.approval, plugin.bound, plugin.approvable, plugin.approved_now,
        plugin.revoked_now, plugin.loaded);
}

static void say_next_start(const char* id) {
    TrevnControlNextStart next;
    /* Zeroed so that loads prints as 0 when the service finds no such plugin and leaves the record
       alone. The two texts are replaced by "" in that case. */
    memset(&next, 0, sizeof next);
    next.size = sizeof next;
    const int32_t found = api->next_start_of(id, &next);
    say("next start of %s: %d, loads %u, kind '%s', reason '%s'", id, found, next.loads,
        found ? next.kind : "", found ? next.reason : "");
}

/* trevn.toml as it is on disk now. */
static void read_trevn_toml(char* text, size_t capacity, FILETIME* written) {
    wchar_t path[1024];
    /* The file lies two folders above this plugin's own folder. */
    swprintf(path, 1024, L"%ls\\..\\..\\trevn.toml", g_host->plugin_dir(g_self));
    /* Emptied first, so a file that cannot be opened reads as an empty text. */
    text[0] = '\0';
    /* Sharing both read and write lets this open succeed while the loader has the file open. */
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD read = 0;
    /* One byte is held back for the terminator: a buffer of 4096 takes at most 4095 bytes, and a
       longer file is cut there. */
    ReadFile(file, text, (DWORD)capacity - 1, &read, 0);
    text[read] = '\0';
    if (written != 0) GetFileTime(file, 0, 0, written);
    CloseHandle(file);
}

/* Asks by position in the list of mod plugins, not by id. The log text names f-waits, so the
   caller has to pass that plugin's index. */
static void say_next_start_at(const char* when, uint32_t index) {
    TrevnControlNextStart next;
    memset(&next, 0, sizeof next);
    next.size = sizeof next;
    const int32_t found = api->next_start_at(index, &next);
    say("next start of f-waits %s: %d, loads %u, kind '%s', waits for '%s'", when, found,
        next.loads, found ? next.kind : "", found ? next.waits_for : "");
}

static void approvals(void) {
    TrevnControlModPlugin waiting;
    const int32_t index = mod_plugin_index("f-waits", &waiting);
    say_next_start_at("before approve", (uint32_t)index);
    char wrong[128];
    /* The change is made to a copy, because the true hash is needed for the real approval below. */
    snprintf(wrong, sizeof wrong, "%s", index >= 0 ? waiting.hash : "");
    const size_t length = strlen(wrong);
    /* The last character becomes '1' if it was '0' and '0' otherwise, so the copy differs in one
       place and keeps its length: "3f" would become "30". The length test keeps an empty hash from
       being indexed before its start. */
    if (length > 0) wrong[length - 1] = wrong[length - 1] == '0' ? '1' : '0';
    say_answer("approve with a hash off by one character",
               api->approve((uint32_t)index, wrong, &answer));
    /* Comes after the wrong hash, so the log shows the answer to both while the plugin still waits
       for approval. */
    say_answer("approve", api->approve((uint32_t)index, waiting.hash, &answer));
    say_mod_plugin("after approve", "f-waits");
    say_next_start_at("after approve", (uint32_t)index);
    /* Indexes start at 0, so the count itself is the first one that names no plugin. */
    say_answer("approve of no mod plugin", api->approve(api->mod_plugin_count(), "", &answer));

    TrevnControlModPlugin approved;
    const int32_t approved_index = mod_plugin_index("g-approved", &approved);
    say_answer("revoke", api->revoke((uint32_t)approved_index, &answer));
    say_mod_plugin("after revoke", "g-approved");
    /* Repeated on purpose, to log the answer for a plugin whose approval was just revoked. */
    say_answer("revoke again", api->revoke((uint32_t)approved_index, &answer));
}

static void switches(void) {
    TrevnControlSwitch state;
    say_answer("disable trevn-game", api->disable_plugin("trevn-game", &answer));
    say_answer("disable no plugin", api->disable_plugin("no-such-plugin", &answer));
    say_next_start("fixture-settings");
    say_answer("disable fixture-settings", api->disable_plugin("fixture-settings", &answer));
    say_next_start("fixture-settings");

    memset(&state, 0, sizeof state);
    state.size = sizeof state;
    /* Follows the disable request, so the lines about the next start before and after it show what
       each of the two requests changed. */
    say_answer("turn fixture-settings on",
               api->set_switch("fixture-settings", TREVN_SWITCH_ON_OFF, 1, &state, &answer));
    say("switch fixture-settings: now %u, next start %u, changeable %u", state.on_now,
        state.on_next_start, state.changeable);
    say_next_start("fixture-settings");
    char before[4096];
    char after[4096];
    FILETIME written_before;
    FILETIME written_after;
    /* Text and write time are taken before the same request is made a second time, to see whether
       a request that changes nothing still writes the file. */
    read_trevn_toml(before, sizeof before, &written_before);
    /* Gives a rewrite a clearly later time. Without the pause, a file written again with the same
       bytes could carry the same time and pass as untouched. */
    Sleep(50);
    say_answer("turn fixture-settings on again",
               api->set_switch("fixture-settings", TREVN_SWITCH_ON_OFF, 1, 0, &answer));
    read_trevn_toml(after, sizeof after, &written_after);
    /* Both have to match: equal text alone would also fit a file that was written again with the
       same content. */
    say("trevn.toml %s",
        strcmp(before, after) == 0 && CompareFileTime(&written_before, &written_after) == 0
            ? "untouched"
            : "written");

    say_answer("switch of scope 3", api->set_switch("fixture-settings", 3, 1, 0, &answer));
    say_answer("allow fixture-settings in ironman",
               api->set_switch("fixture-settings", TREVN_SWITCH_ALLOW_IRONMAN, 1, 0, &answer));
    say_answer("switch of no module",
               api->set_switch("fixture-control.nothing", TREVN_SWITCH_ON_OFF, 0, 0, &answer));

    say_answer("turn the module extra off",
               api->set_switch("fixture-control.extra", TREVN_SWITCH_ON_OFF, 0, 0, &answer));
    read_trevn_toml(after, sizeof after, 0);
    /* Searches the raw text, so the name counts wherever it stands in the file. */
    say("trevn.toml names fixture-control.extra: %d", strstr(after, "fixture-control.extra") != 0);
    memset(&state, 0, sizeof state);
    state.size = sizeof state;
    say_answer("turn the module extra on",
               api->set_switch("fixture-control.extra", TREVN_SWITCH_ON_OFF, 1, &state, &answer));
    /* Read again after the module is back on, so this line and the one above show whether the file
       names it in each state. */
    read_trevn_toml(after, sizeof after, 0);
    say("switch fixture-control.extra: now %u, next start %u; trevn.toml names it: %d",
        state.on_now, state.on_next_start, strstr(after, "fixture-control.extra") != 0);

    say_answer("turn fixture-gameplay off",
               api->set_switch("fixture-gameplay", TREVN_SWITCH_ON_OFF, 0, 0, &answer));
    memset(&state, 0, sizeof state);
    state.size = sizeof state;
    const int32_t known = api->switch_state("trevn-overlay", TREVN_SWITCH_ON_OFF, &state);
    say("switch trevn-overlay: %d, changeable %u, why not '%s'", known, state.changeable,
        state.why_not);
}

static void crash_and_log(void) {
    /* A caller with a record of 16 bytes gets 16 bytes. */
    TrevnControlCrash crash;
    /* A pattern the service would hardly write itself: a 32-bit field it leaves alone still reads
       0xABABABAB afterwards. */
    memset(&crash, 0xAB, sizeof crash);
    crash.size = 16;
    const int32_t shorter = api->newest_crash(&crash);
    /* Two fields that lie past the first 16 bytes stand for the whole rest of the record here. */
    say("newest crash into 16 bytes: %d, size %u, the rest untouched %d", shorter, crash.size,
        crash.is_new == 0xABABABABu && crash.before_game_ready == 0xABABABABu);
    /* Sets the size word back from 16 to 0, since the fields read below lie beyond those 16 bytes. */
    memset(&crash, 0, sizeof crash);
    const int32_t found = api->newest_crash(&crash);
    if (found) {
        say("newest crash: %s, level %s, summary '%s', plugins '%s', issues '%s', before ready "
            "%u, new %u, text %u bytes, path ends in %ls",
            crash.name, crash.level, crash.summary, crash.plugins, crash.issues,
            crash.before_game_ready, crash.is_new, (unsigned)strlen(crash.text),
            wcsrchr(crash.text_path, L'\\'));
    } else {
        say("newest crash: none");
    }

    Captured tail = {{0}, 0, 0};
    const uint32_t lines = api->log_tail(5, capture, &tail);
    /* The number of lines and the number of calls are logged apart, which shows whether the text
       arrives in one piece or line by line. */
    say("log tail of 5: %u line(s), %d call(s)", lines, tail.calls);
    /* Starts at zero calls and zero bytes, so the log shows whether the callback runs at all when
       no lines are asked for. */
    Captured none = {{0}, 0, 0};
    const uint32_t no_lines = api->log_tail(0, capture, &none);
    say("log tail of 0: %u, %d call(s) with %u bytes", no_lines, none.calls, (unsigned)none.size);
    /* The text stays "" if the callback is not called, so it can be printed whatever the answer
       is. */
    Captured problem = {{0}, 0, 0};
    const int32_t first = api->log_problem(0, capture, &problem);
    say("first problem: %d '%s'", first, problem.text);
    Captured last_start = {{0}, 0, 0};
    const int32_t written = api->last_start_text(capture, &last_start);
    say("last start text: %d, %u bytes", written, (unsigned)last_start.size);
}

static size_t own_note(void* user, const struct TrevnCrashContext* crash, char* buffer,
                       size_t capacity) {
    (void)user;
    (void)crash;
    /* snprintf returns the length of the whole text without its terminator, here 16, even when
       capacity is smaller and the text was cut. */
    return (size_t)snprintf(buffer, capacity, "fixture-control\n");
}

/* Waits (at most 10 s each) for the session checks and for the end of the script's last
   session (the game's frame 12), so that what follows sees the game as it is outside a
   session, whatever the threads' timing. */
static void wait_for_the_session(void) {
    for (int i = 0; i < 1000 && session_checked == 0; ++i) Sleep(10);
    const TrevnGameApi* game =
        (const TrevnGameApi*)g_host->get_service(g_self, "trevn-game.game", 1);
    /* A table smaller than the one in the header may end before the functions called below, so it
       is not used. */
    if (game == 0 || game->size < sizeof *game) return;
    /* First goes past the script's frame 12, then waits for the session to be gone. Asking for the
       session alone could end the wait before the last one had begun. When the time runs out, the
       checks go on all the same. */
    for (int i = 0; i < 1000 && game->frame_count() < 14; ++i) Sleep(10);
    for (int i = 0; i < 1000 && game->session(0) != 0; ++i) Sleep(10);
}

static void on_plugins_loaded(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    /* Has to come first: on_session also writes the shared answer, and the requests below are
       meant to be answered outside a session. */
    wait_for_the_session();
    report_status("after the main phase");
    TrevnControlStatus status;
    memset(&status, 0, sizeof status);
    api->status(&status);
    for (uint32_t i = 0; i < status.plugin_count; ++i) {
        TrevnControlPlugin plugin;
        memset(&plugin, 0, sizeof plugin);
        plugin.size = sizeof plugin;
        /* A plugin that cannot be read is left out of the log, and the loop goes on with the next. */
        if (!api->plugin_at(i, &plugin)) continue;
        say("plugin %s: %s, disabled %u, from mod %u '%s', off next start %u, reason '%s'",
            plugin.id, plugin.state, plugin.disabled, plugin.from_mod, plugin.mod_name,
            plugin.off_next_start, plugin.reason);
    }
    say_mod_plugin("at start", "f-waits");
    TrevnControlModPlugin waiting;
    const int32_t waiting_index = mod_plugin_index("f-waits", &waiting);
    const uint32_t modules = api->mod_plugin_module_count((uint32_t)waiting_index);
    /* Goes one past the end on purpose: with 2 modules it asks for 0, 1 and 2, and the last one
       logs what the service answers for an index without a module. */
    for (uint32_t i = 0; i <= modules; ++i) {
        TrevnControlModule declared;
        memset(&declared, 0, sizeof declared);
        declared.size = sizeof declared;
        const int32_t found = api->mod_plugin_module_at((uint32_t)waiting_index, i, &declared);
        if (found) {
            say("f-waits module %u of %u: %d %s '%s' group '%s', state '%s', on %u", i, modules,
                found, declared.key, declared.name, declared.group, declared.state, declared.on);
        } else {
            say("f-waits module %u of %u: %d", i, modules, found);
        }
    }
    say_mod_plugin("at start", "g-approved");
    /* From here on the requests change approvals and switches, so the "at start" lines have to be
       written before. */
    approvals();
    switches();
    crash_and_log();

    say("crash note of a fifth plugin: %d", api->set_crash_note(g_self, own_note, 0));
    /* The address of a variable of this plugin, which the loader never gave out as a plugin
       handle. */
    say("crash note of a stray pointer: %d",
        api->set_crash_note((TrevnPlugin*)&answer, own_note, 0));
    TrevnControlDependency dependency;
    memset(&dependency, 0, sizeof dependency);
    dependency.size = sizeof dependency;
    const int32_t has = api->dependency_at("fixture-control", 0, &dependency);
    /* Without a dependency the texts print as "" and implicit as the 0 from memset. */
    say("dependency 0: %d %s %s, implicit %u", has, has ? dependency.id : "",
        has ? dependency.version : "", dependency.implicit);
    say("control: done");
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    /* The game plugin's session record: size, change (1 started), ironman, multiplayer. */
    const uint32_t* session = (const uint32_t*)payload;
    /* Goes on for a session that starts, and just for the first one: its second word has to be 1,
       and the flag is set once the checks are done. */
    if (session == 0 || session[1] != 1 || session_checked != 0) return;
    TrevnControlStatus status;
    memset(&status, 0, sizeof status);
    api->status(&status);
    say("status in the session: session %u, multiplayer %u, locked %u", status.in_session,
        status.multiplayer, status.settings_locked);
    TrevnControlValue value = {5, 0.0, 0};
    say_answer("set strength in the session",
               api->set_setting("fixture-control", STRENGTH, &value, &answer));
    TrevnControlSetting setting;
    /* Cleared first, because the result of setting_at is not looked at: a record the service
       leaves alone then prints zeros. */
    memset(&setting, 0, sizeof setting);
    setting.size = sizeof setting;
    api->setting_at("fixture-control", STRENGTH, &setting);
    say("setting strength: gameplay %u, locked %u, module %d", setting.affects_gameplay,
        setting.locked, setting.module);
    /* Called in a statement of its own, since C does not fix the order in which arguments are
       evaluated. Inside say(), fields of answer could be read before the call had filled them. */
    const TrevnResult result = api->set_setting_text("fixture-control", CAPTION, "fancy", &answer);
    say("set caption in the session: %d applied %u ok %u notified %u '%s'", result, answer.applied,
        answer.ok, answer.notified, answer.message);
    Captured text = {{0}, 0, 0};
    /* Here the call can stand among the arguments: text.text is passed as an address, and say()
       reads the characters after setting_text has returned. */
    say("caption in effect: %d '%s'",
        api->setting_text("fixture-control", CAPTION, TREVN_VALUE_IN_EFFECT, capture, &text),
        text.text);
    /* Set last, because on_plugins_loaded takes it as the sign that these checks are logged and
       answer is free again. */
    InterlockedExchange(&session_checked, 1);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    api = (const TrevnControlApi*)host->get_service(self, TREVN_CONTROL_SERVICE,
                                                    TREVN_CONTROL_VERSION);
    /* A table shorter than this header's lacks functions used below. The load still succeeds, but
       nothing is subscribed, so no callback ever meets an unusable api. */
    if (api == 0 || api->size < sizeof *api) {
        say("control: no service");
        return TREVN_OK;
    }
    say("control: a table of %u bytes", (unsigned)api->size);
    report_status("at load");

    TrevnControlPlugin own;
    memset(&own, 0, sizeof own);
    own.size = sizeof own;
    int32_t found = api->plugin_of(self, &own);
    say("plugin_of self: %d %s '%s' %s", found, own.id, own.name, own.state);
    TrevnPlugin* tools = 0;
    host->module(self, "tools", &tools);
    TrevnControlPlugin module;
    memset(&module, 0, sizeof module);
    module.size = sizeof module;
    /* Asks with the handle of the module "tools" instead of the plugin's own, to log which id and
       name the service gives for it. */
    found = api->plugin_of(tools, &module);
    say("plugin_of the module: %d %s '%s', gameplay %u", found, module.id, module.name,
        module.affects_gameplay);
    /* The address of a record on the stack, cast to a handle, to log the answer for a pointer that
       belongs to no plugin. */
    say("plugin_of a stray pointer: %d", api->plugin_of((TrevnPlugin*)&own, &module));
    for (uint32_t i = 0; i < api->module_count("fixture-control"); ++i) {
        TrevnControlModule declared;
        memset(&declared, 0, sizeof declared);
        declared.size = sizeof declared;
        api->module_at("fixture-control", i, &declared);
        say("module %s: %s, on %u, gameplay %u, multiplayer opt-in %u, default on %u", declared.key,
            declared.state, declared.on, declared.affects_gameplay, declared.multiplayer_opt_in,
            declared.default_on);
    }
    say("language %s", api->language());

    /* Subscribed after api is set, since both callbacks use it at once. This one waits for a flag
       that on_session sets, so the two belong together. */
    host->subscribe(self, "trevn.plugins_loaded", on_plugins_loaded, 0);
    host->subscribe(self, "trevn-game.session", on_session, 0);
    return TREVN_OK;
}
