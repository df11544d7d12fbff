#pragma once
// Mods' rule files read off the game's main thread: a worker thread lists, stamps and reads
// them, matches a later reading against the registered file modes and logs what it found; the
// main thread only takes the result (at ready, in the frame step). Its work grows with the
// playset; the main thread's does not.
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mode_files.h"
#include "rule_language.h"

namespace trevn_map {

// At most this many modes of a reading go to the registry (which lends 13 numbers): each try
// costs the main thread a registration and a log line.
inline constexpr std::size_t kMostModesTried = 64;
// At most this many messages of one reading are logged, then their count.
inline constexpr std::size_t kMostMessagesLogged = 200;

struct Reading {
    bool first = false;    // the reading at ready: modes holds the modes to register
    bool changed = false;  // a later reading: the files changed; index tells the new rules
    std::vector<files::Mode> modes;
    // A later reading: per registered mode, in registration order, its place in modes or -1.
    std::vector<int32_t> index;
};

// The first reading: lists, stamps (into `stamps`) and reads every file; logs the messages.
Reading first_reading(const std::wstring& user_folder, std::vector<files::FileStamp>& stamps);

// A later reading: lists and stamps the files; when the stamps differ from `stamps` they are
// kept, every file is read and matched against the registered modes (their names, labels,
// descriptions, tabs and sprites), and the messages and what changed are logged.
Reading later_reading(const std::wstring& user_folder, std::vector<files::FileStamp>& stamps,
                      const std::vector<files::Mode>& registered);

// One worker thread, started by the first request. The main thread posts requests and takes
// readings; one request is outstanding at a time.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Tests: requests are read at once on the calling thread.
    bool on_caller_thread = false;

    // The first reading of the folder's playset.
    void read_first(std::wstring user_folder);
    // A check for changes against the last reading; while a request is outstanding, posted
    // once its reading is taken.
    void check();
    // The registered file modes' identities (rules left out), once registration is done.
    void set_registered(std::vector<files::Mode> registered);
    // A finished reading, taken; none while the worker is at work or nothing was asked. A
    // check asked meanwhile is posted.
    std::optional<Reading> take();
    // Waits at most `timeout` for the outstanding reading.
    std::optional<Reading> wait(std::chrono::milliseconds timeout);
    // A request posted and its reading not yet taken (main thread).
    bool outstanding() const { return outstanding_; }

private:
    enum class Job { none, first, later };
    std::optional<Reading> take_done();
    void post(Job job);
    void run();
    void work(Job job);

    // Win32's own lock and condition variable: Wine wakes a thread waiting on them without a
    // round trip to its server, which the C++ library's (on semaphores) takes, at a cost that
    // grows with the machine's load; the month's check wakes the worker on the game's frame.
    class Lock {
    public:
        explicit Lock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
        ~Lock() { ReleaseSRWLockExclusive(&lock_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SRWLOCK& lock_;
    };
    SRWLOCK mutex_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    Job job_ = Job::none;  // posted, not yet begun
    std::optional<Reading> done_;
    bool started_ = false;
    bool outstanding_ = false;  // the main thread's own
    bool check_again_ = false;  // the main thread's own: a check asked while outstanding
    // The worker's own once started (set before it starts or under the mutex).
    std::wstring user_folder_;
    std::vector<files::FileStamp> stamps_;
    std::vector<files::Mode> registered_;
};

}  // namespace trevn_map
