#pragma once
// Sending a benchmark report to the report server: one HTTPS POST per click of the player,
// never retried, and the player's text of the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_timeouts.h"

namespace trevn::manager {

// The benchmark report server. The privacy line of the Benchmark page names it too.
inline constexpr const char kReportServerHost[] = "reports.trevn.brinmoor.dev";

// Where reports go and what the Benchmark page may say of it, set together for a deployment:
// the privacy line states facts about hosting and keeping that only the deployment can vouch
// for, so a deployment that cannot leaves it out.
struct ReportDeployment {
    const char* server_host = kReportServerHost;
    const char* privacy_address = "";
    const char* documentation_site = "";  // an https origin
    bool hosting_facts = false;           // Cloudflare, no stored addresses, 24 months
};
inline constexpr ReportDeployment kReportDeployment{kReportServerHost, "privacy@trevn.brinmoor.dev",
                                                    "https://trevn.brinmoor.dev", true};

// The most of an answer's body that is kept.
inline constexpr std::size_t kAnswerBodyLimit = 65536;

// The answer of the report server to an upload.
struct SendOutcome {
    int status = 0;  // 0 when there was no readable answer
    std::string body;
    std::string error;  // why there is no answer, translated; empty when status is set
};

// Posts the report text, byte for byte, to /reports of the server and waits for the answer.
// Blocks its thread (the upload task's) until the answer is read or the request failed; the
// manager's exit closes the request so that it returns.
SendOutcome upload_report(std::string report_text);
// The same within other time limits.
SendOutcome upload_report(std::string report_text, const net::HttpTimeouts& timeouts);

// The answer's "message" for the player, at most 300 bytes; empty when there is none.
std::string answer_message(std::string_view body);
// What the player reads of an upload's outcome, translated.
std::string send_outcome_text(const SendOutcome& outcome);
// A report counts as sent exactly for these statuses.
bool report_arrived(const SendOutcome& outcome);

// The upload's error texts, translated, with the Windows error number.
std::string cannot_reach_text(std::uint32_t error);
std::string no_readable_answer_text(std::uint32_t error);

}  // namespace trevn::manager
