#pragma once
// The report writer of the crash helper thread: the first version of the report goes to disk
// before anything risky is tried (plugins' crash notes, the heap probe, the minidump), and each
// later step rewrites both files with what it added.
#include <cstdint>

namespace trevn {

struct CrashCapture;

// Writes the report of the capture's crash request.
void write_crash_report(CrashCapture& capture);

// One request of the crash helper thread: `writer` under a guard; when it faults, the
// incomplete report. Answers the writer's exception code, 0 when it returned.
uint32_t run_report_writer(CrashCapture& capture, void (*writer)(CrashCapture&));

}  // namespace trevn
