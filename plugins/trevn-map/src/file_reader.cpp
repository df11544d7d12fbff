/*
 * Reads rule files on a detached worker thread and hands the main thread one finished reading at a
 * time. post marks a request outstanding and stores the job, run picks it up, work puts the result
 * in done_, and take or wait empties done_ and ends the request. mutex_ guards what both threads
 * touch, such as job_, done_ and registered_, while outstanding_ and check_again_ belong to the
 * main thread. read_first has to come before check, which does nothing without a folder.
 */
#include "file_reader.h"

#include <new>
#include <utility>

#include "plugins/common/worker_wake.h"
#include "trevn/trevn.hpp"

namespace trevn_map {
namespace {

// The warnings of one reading, in order, at most kMostMessagesLogged and then their count.
class ReadingLog {
public:
    void warn(const std::string& text) {
        // Counts warnings past the limit too: 203 of them give 200 lines, and the destructor then
        // reports 3 more.
        if (++count_ <= kMostMessagesLogged) host_.log(TREVN_LOG_WARNING, "{}", text);
    }
    void file_messages(const std::vector<std::string>& messages) {
        for (const std::string& message : messages) warn("map mode file " + message);
    }
    ~ReadingLog() {
        if (count_ > kMostMessagesLogged)
            host_.log(TREVN_LOG_WARNING, "map mode files: {} more warnings of this reading are not logged",
                      count_ - kMostMessagesLogged);
    }

private:
    const trevn::Host host_;
    std::size_t count_ = 0;
};

void keep_modes_tried(std::vector<files::Mode>& modes, ReadingLog& log) {
    if (modes.size() <= kMostModesTried) return;
    // With 70 modes this reports 6 left out and names modes[64], which must be read before the
    // resize drops it.
    log.warn("map mode files: only the first " + std::to_string(kMostModesTried) +
             " modes are offered to the registry; " +
             std::to_string(modes.size() - kMostModesTried) + " more are left out, from " +
             modes[kMostModesTried].name + " on");
    modes.resize(kMostModesTried);
}

}  // namespace

Reading first_reading(const std::wstring& user_folder, std::vector<files::FileStamp>& stamps) {
    Reading reading;
    reading.first = true;
    std::vector<std::string> messages;
    const std::vector<files::ModeFile> listed = files::list_mode_files(user_folder, messages);
    // Stamped before the files are read: an edit in between leaves an older stamp here, so the
    // next check sees a difference and reads again.
    stamps = files::file_stamps(listed);
    reading.modes = files::read_mode_files(listed, messages);
    ReadingLog log;
    log.file_messages(messages);
    keep_modes_tried(reading.modes, log);
    return reading;
}

Reading later_reading(const std::wstring& user_folder, std::vector<files::FileStamp>& stamps,
                      const std::vector<files::Mode>& registered) {
    Reading reading;
    std::vector<std::string> messages;
    const std::vector<files::ModeFile> listed = files::list_mode_files(user_folder, messages);
    std::vector<files::FileStamp> now = files::file_stamps(listed);
    // The listing's messages are dropped here, so a check of unchanged files does not repeat their
    // warnings every month.
    if (now == stamps) return reading;
    stamps = std::move(now);
    reading.changed = true;
    reading.modes = files::read_mode_files(listed, messages);
    std::vector<const files::Mode*> identities;
    identities.reserve(registered.size());
    for (const files::Mode& mode : registered) identities.push_back(&mode);
    files::ModeMatch match = files::match_modes(identities, reading.modes);
    reading.index = std::move(match.index);
    std::size_t updated = 0;
    for (const int32_t at : reading.index) updated += at >= 0 ? 1 : 0;

    ReadingLog log;
    log.file_messages(messages);
    trevn::Host{}.log(TREVN_LOG_INFO, "map mode files changed: the rules of {} mode(s) read again",
                      updated);
    for (const std::string& name : match.changed)
        log.warn("map mode files: " + name +
                 "'s label, description, tab or sprite changed; the game shows the new ones "
                 "after a restart");
    for (const std::string& name : match.added)
        log.warn("map mode files: " + name + " is new; it shows after a restart");
    for (const std::string& name : match.gone)
        log.warn("map mode files: " + name +
                 " is no longer read (gone, or a fault above); it keeps its rules until a "
                 "restart");
    return reading;
}

void FileReader::read_first(std::wstring user_folder) {
    if (outstanding_) return;
    // Written without the lock: with no request outstanding, the worker is not using the folder.
    user_folder_ = std::move(user_folder);
    post(Job::first);
}

void FileReader::check() {
    if (user_folder_.empty()) return;
    // The outstanding reading may have stamped the files before an edit this check would
    // see: it runs once that reading is taken.
    if (outstanding_) {
        check_again_ = true;
        return;
    }
    post(Job::later);
}

void FileReader::set_registered(std::vector<files::Mode> registered) {
    const Lock hold(mutex_);
    registered_ = std::move(registered);
}

std::optional<Reading> FileReader::take_done() {
    if (!outstanding_) return std::nullopt;
    const Lock hold(mutex_);
    if (!done_) return std::nullopt;
    std::optional<Reading> reading = std::move(done_);
    // Moving from an optional leaves it holding an emptied value; without the reset the next
    // request would seem finished at once.
    done_.reset();
    outstanding_ = false;
    return reading;
}

std::optional<Reading> FileReader::take() {
    std::optional<Reading> reading = take_done();
    // Posted after take_done has ended the old request. Several checks asked in the meantime
    // become one.
    if (reading && check_again_) {
        check_again_ = false;
        post(Job::later);
    }
    return reading;
}

std::optional<Reading> FileReader::wait(std::chrono::milliseconds timeout) {
    if (!outstanding_) return std::nullopt;
    const Lock hold(mutex_);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    // A wake may come without a reading, so the loop tests done_ again and sleeps for the time
    // left: woken after 100 of 250 ms, it sleeps at most 150 more.
    while (!done_) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return std::nullopt;
        SleepConditionVariableSRW(&changed_, &mutex_, static_cast<DWORD>(deadline - now), 0);
    }
    std::optional<Reading> reading = std::move(done_);
    done_.reset();
    outstanding_ = false;
    return reading;
}

void FileReader::post(Job job) {
    outstanding_ = true;
    if (on_caller_thread) {
        work(job);
        return;
    }
    bool start = false;
    {
        const Lock hold(mutex_);
        job_ = job;
        start = !started_;
        started_ = true;
    }
    if (start && !trevn::plugin_kit::start_detached_thread([this] { run(); })) {
        // No thread: the files are read on this one, as they were before there was a worker.
        const Lock hold(mutex_);
        started_ = false;
        job_ = Job::none;
        // Stays set, so later requests are read on the calling thread without another try at a
        // thread.
        on_caller_thread = true;
    }
    if (on_caller_thread) work(job);
    // Both threads sleep on this one condition variable, the worker for job_ and wait for done_,
    // so each tests its own condition in a loop.
    WakeAllConditionVariable(&changed_);
}

void FileReader::run() {
    for (;;) {
        Job job = Job::none;
        {
            const Lock hold(mutex_);
            while (job_ == Job::none) SleepConditionVariableSRW(&changed_, &mutex_, INFINITE, 0);
            job = job_;
            job_ = Job::none;
        }
        // Run with the mutex free, so the main thread can look for a result while files are being
        // read.
        work(job);
    }
}

void FileReader::work(Job job) {
    Reading reading;
    try {
        if (job == Job::first) {
            reading = first_reading(user_folder_, stamps_);
        } else {
            std::vector<files::Mode> registered;
            {
                const Lock hold(mutex_);
                registered = registered_;
            }
            reading = later_reading(user_folder_, stamps_, registered);
        }
    } catch (const std::bad_alloc&) {
        trevn::Host{}.log(TREVN_LOG_WARNING, "map modes from files: out of memory while reading them");
        // A failure still yields a reading, or the request would stay outstanding. Keeping first
        // sends an empty first reading to registration; a failed later one has changed unset, so
        // the registered modes keep their rules.
        reading = Reading{};
        reading.first = job == Job::first;
    } catch (const std::exception& error) {
        trevn::Host{}.log(TREVN_LOG_WARNING, "map modes from files: {} while reading them",
                          error.what());
        reading = Reading{};
        reading.first = job == Job::first;
    }
    {
        const Lock hold(mutex_);
        done_ = std::move(reading);
    }
    WakeAllConditionVariable(&changed_);
}

}  // namespace trevn_map
