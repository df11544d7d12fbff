#pragma once
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/formats/files.h"
#include "manager/install/file_calls.h"

// Puts recorders in front of the installing code's file calls for the life of a
// FileCallFaults: every call is recorded in order with its paths, and a chosen call fails
// with a chosen Windows error instead of running. Wine does not refuse what Windows refuses
// (a rename over an open file, a folder with a program's DLL in it), so the refusals are
// made here.

namespace trevn::test {

enum class Call {
    move_file,
    copy_file,
    delete_file,
    remove_directory,
    create_directory,
    get_file_attributes,
    write_file_atomic,
    write_new_file,
    remove_tree,
};

// The calls that do a step's work; the others look or prepare.
inline bool changes_disk(Call call) {
    return call != Call::create_directory && call != Call::get_file_attributes;
}

struct RecordedCall {
    Call call;
    std::wstring path;
    std::wstring second;  // the target of a move or copy
};

namespace fault_detail {

struct State {
    manager::FileCalls real;
    std::vector<RecordedCall> calls;
    std::set<Call> failing;
    std::set<int> nths;  // empty: every call of the failing kinds
    int seen = 0;
    DWORD code = 0;
    bool on = false;
    std::set<std::wstring> links;  // paths reported as reparse points
};

inline State& state() {
    static State s;
    return s;
}

// Records the call; true when it is to fail (the error is then set).
inline bool fails(Call call, const std::wstring& path, const std::wstring& second = {}) {
    State& s = state();
    s.calls.push_back({call, path, second});
    if (!s.on || s.failing.count(call) == 0) return false;
    ++s.seen;
    if (!s.nths.empty() && s.nths.count(s.seen) == 0) return false;
    SetLastError(s.code);
    return true;
}

inline BOOL WINAPI move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (fails(Call::move_file, from, to)) return FALSE;
    return state().real.move_file(from, to, flags);
}
inline BOOL WINAPI copy_file(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
    if (fails(Call::copy_file, from, to)) return FALSE;
    return state().real.copy_file(from, to, fail_if_exists);
}
inline BOOL WINAPI delete_file(LPCWSTR path) {
    if (fails(Call::delete_file, path)) return FALSE;
    return state().real.delete_file(path);
}
inline BOOL WINAPI remove_directory(LPCWSTR path) {
    if (fails(Call::remove_directory, path)) return FALSE;
    return state().real.remove_directory(path);
}
inline BOOL WINAPI create_directory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
    if (fails(Call::create_directory, path)) return FALSE;
    return state().real.create_directory(path, security);
}
inline DWORD WINAPI get_file_attributes(LPCWSTR path) {
    if (fails(Call::get_file_attributes, path)) return INVALID_FILE_ATTRIBUTES;
    const DWORD attributes = state().real.get_file_attributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && state().links.count(path) != 0) {
        return attributes | FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return attributes;
}
// Fails as the core's atomic write does: before the old file is touched.
inline bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                              std::string& error, bool* access_denied) {
    if (fails(Call::write_file_atomic, path.native())) {
        std::filesystem::path temporary = path;
        temporary += L".trevn-new";
        return file_error_text("cannot write", temporary, state().code, error, access_denied);
    }
    return state().real.write_file_atomic(path, bytes, error, access_denied);
}
inline bool write_new_file(const std::filesystem::path& path, std::string_view bytes,
                           std::string& error, bool* access_denied) {
    if (fails(Call::write_new_file, path.native())) {
        return file_error_text("cannot write", path, state().code, error, access_denied);
    }
    return state().real.write_new_file(path, bytes, error, access_denied);
}
inline std::uint32_t remove_tree(const std::filesystem::path& path) {
    if (fails(Call::remove_tree, path.native())) return state().code;
    return state().real.remove_tree(path);
}

}  // namespace fault_detail

class FileCallFaults {
public:
    FileCallFaults() {
        fault_detail::State& s = fault_detail::state();
        s = fault_detail::State{};
        s.real = manager::file_calls();
        manager::FileCalls& calls = manager::file_calls();
        calls.move_file = fault_detail::move_file;
        calls.copy_file = fault_detail::copy_file;
        calls.delete_file = fault_detail::delete_file;
        calls.remove_directory = fault_detail::remove_directory;
        calls.create_directory = fault_detail::create_directory;
        calls.get_file_attributes = fault_detail::get_file_attributes;
        calls.write_file_atomic = fault_detail::write_file_atomic;
        calls.write_new_file = fault_detail::write_new_file;
        calls.remove_tree = fault_detail::remove_tree;
    }
    ~FileCallFaults() { manager::file_calls() = fault_detail::state().real; }
    FileCallFaults(const FileCallFaults&) = delete;
    FileCallFaults& operator=(const FileCallFaults&) = delete;

    // The n-th calls (from 1, counted from now) among `calls` fail with `code`; with no n
    // given every one of them fails.
    void fail(std::set<Call> calls, std::set<int> nths, DWORD code) {
        fault_detail::State& s = fault_detail::state();
        s.failing = std::move(calls);
        s.nths = std::move(nths);
        s.seen = 0;
        s.code = code;
        s.on = true;
    }
    void fail_all_changes(int nth, DWORD code) {
        fail({Call::move_file, Call::copy_file, Call::delete_file, Call::remove_directory,
              Call::write_file_atomic, Call::write_new_file, Call::remove_tree},
             {nth}, code);
    }
    void stop_failing() { fault_detail::state().on = false; }

    // The existing folder at this path is reported as a link (a reparse point) from now on:
    // the stand-in for a junction where the file system makes none.
    void report_as_link(const std::filesystem::path& path) {
        fault_detail::state().links.insert(path.native());
    }

    const std::vector<RecordedCall>& calls() const { return fault_detail::state().calls; }
    void forget_calls() { fault_detail::state().calls.clear(); }

    // The recorded calls of one kind, in order.
    std::vector<RecordedCall> calls_of(Call call) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& recorded : calls()) {
            if (recorded.call == call) found.push_back(recorded);
        }
        return found;
    }
};

}  // namespace trevn::test
