// Reports sent to the local HTTPS server, which answers /reports as the test tells it, and
// the texts the player reads of each answer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "manager/benchmark/report_upload.h"
#include "net/tests/test_server.h"
#include "manager/shell/shell.h"

namespace trevn::manager {
namespace {

namespace fs = std::filesystem;
using net::testing::put_site_file;

// What the server answers the next POST /reports: a status and a body, or silence.
void answer_with(const std::string& status, const std::string& body = "") {
    // The first line of the file is the status and the rest is the body, so a body may have line
    // breaks of its own. The answer stays in place until the next call, so each test sets it
    // before uploading.
    put_site_file("/reports.answer", status + "\n" + body);
}

// Binary mode keeps line ends as they are, which the byte-for-byte comparison needs. A missing
// file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The last body the server kept of a POST /reports.
std::string kept_body() {
    return read_file(net::testing::site_folder().parent_path() / "posted" / "reports");
}

// The request line and headers of the last POST /reports in the server's log.
std::string last_post() {
    const std::string log = net::testing::server_log();
    // The log grows over all tests, so the search runs from its end. The headers follow the
    // request line with an indent of two spaces, and the first line without it ends the request.
    // The indent is dropped, so a test can look for "\nContent-Type" at the start of a line.
    const std::size_t at = log.rfind("POST /reports (");
    if (at == std::string::npos) return {};
    std::istringstream lines(log.substr(at));
    std::string line;
    std::string request;
    std::getline(lines, request);
    while (std::getline(lines, line) && line.starts_with("  ")) request += "\n" + line.substr(2);
    return request;
}

class ReportUpload : public ::testing::Test {
protected:
    void SetUp() override { net::testing::send_requests_to(net::testing::server_ports().main); }
    // Resetting the port keeps a test's choice, such as port 1 in NoServerGivesNoStatus, from
    // outliving this fixture.
    void TearDown() override { net::testing::send_requests_to(0); }
};

TEST_F(ReportUpload, TheReportArrivesByteForByte) {
    // The note has a two-byte and a three-byte character, so a length counted in characters would
    // differ from the Content-Length, which counts bytes.
    const std::string report =
        "{\n  \"format\": 1,\n  \"plugin\": \"fast-map\",\n  \"note\": \"caf\xC3\xA9 \xE2\x80\x94 "
        "ok\"\n}\n";
    answer_with("201", "{\"id\": \"r-1\", \"message\": \"Thanks!\"}");
    const SendOutcome outcome = upload_report(report);
    EXPECT_EQ(outcome.status, 201) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.body, "{\"id\": \"r-1\", \"message\": \"Thanks!\"}");
    EXPECT_TRUE(report_arrived(outcome));
    // The player reads a fixed text on success; the server's "Thanks!" is not shown.
    EXPECT_EQ(send_outcome_text(outcome), "Sent. Thank you.");

    EXPECT_EQ(kept_body(), report);
    const std::string request = last_post();
    std::printf("%s\n", request.c_str());
    EXPECT_TRUE(request.starts_with("POST /reports (main)")) << request;
    EXPECT_NE(request.find("\nContent-Type: application/json"), std::string::npos) << request;
    EXPECT_NE(request.find("\nContent-Length: " + std::to_string(report.size())), std::string::npos)
        << request;
    EXPECT_NE(request.find("\nUser-Agent: " + std::string("TrevnManager/") + kManagerVersion),
              std::string::npos)
        << request;
}

TEST_F(ReportUpload, TheAnswerOfEachStatus) {
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // 400 bytes
    struct Case {
        std::string status;
        std::string body;
        std::string text;
        bool arrived;
    };
    // Only 200 and 201 mean the report is there. "Tomorrow" is promised just when the JSON's retry
    // says so; the bare word as a body does not count. A refusal shows the server's message if it
    // is a string, and a fixed text otherwise. In the 422 case 400 bytes are cut to 300, which is
    // 150 whole characters.
    const Case cases[] = {
        {"201", "{\"message\": \"not shown\"}", "Sent. Thank you.", true},
        {"200", "", "This report has already arrived.", true},
        {"429", "{\"retry\": \"tomorrow\"}",
         "The receiver cannot take more reports today. Try again tomorrow.", false},
        {"429", "{\"retry\": \"later\"}", "The receiver is busy. Try again later.", false},
        {"503", "{\"retry\": \"in an hour\", \"message\": \"x\"}",
         "The receiver is busy. Try again later.", false},
        {"503", "tomorrow", "The receiver is busy. Try again later.", false},
        {"413", "", "The receiver refused the report.", false},
        {"413", "{\"message\": 5}", "The receiver refused the report.", false},
        {"422", "{\"message\": \"" + accents + "\"}", accents.substr(0, 300), false},
        {"500", "{\"message\": \"database down\"}", "The receiver answered 500: database down",
         false},
        {"500", "", "The receiver answered 500.", false},
        {"404", "<html>not JSON</html>", "The receiver answered 404.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + " " + c.body);
        answer_with(c.status, c.body);
        const SendOutcome outcome = upload_report("{}\n");
        EXPECT_EQ(outcome.status, std::stoi(c.status)) << outcome.error;
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(send_outcome_text(outcome), c.text);
        EXPECT_EQ(report_arrived(outcome), c.arrived);
    }
}

TEST_F(ReportUpload, ALargeAnswerIsCut) {
    std::string body;
    // Counting numbers, unlike one repeated letter, would show a piece lost or out of order before
    // the cut. The text opens with "0,1,2," and is not JSON, so the player's text has no message.
    for (int i = 0; body.size() < 100000; ++i) body += std::to_string(i) + ",";
    answer_with("500", body);
    const SendOutcome outcome = upload_report("{}\n");
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(outcome.body, body.substr(0, kAnswerBodyLimit));
    EXPECT_EQ(send_outcome_text(outcome), "The receiver answered 500.");
}

TEST_F(ReportUpload, ASilentServerIsLeftByTheWatchdog) {
    answer_with("silence");
    net::HttpTimeouts timeouts;
    // The whole request gets 1.5 s. The 20 s allowed below is wide, so a slow machine passes, yet
    // a request that never gives up fails.
    timeouts.total = 1500;
    const auto began = std::chrono::steady_clock::now();
    const SendOutcome outcome = upload_report("{}\n", timeouts);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    // Status 0 means no answer came; the reason is then in error, and the player's text repeats it
    // and offers copying the report.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error, "cannot reach reports.trevn.brinmoor.dev (error 12002)");
    EXPECT_FALSE(report_arrived(outcome));
    EXPECT_EQ(send_outcome_text(outcome),
              "The report was not sent: cannot reach reports.trevn.brinmoor.dev (error 12002). "
              "You can copy it instead.");
}

TEST_F(ReportUpload, NoServerGivesNoStatus) {
    // Nothing listens on port 1 of this machine.
    net::testing::send_requests_to(1);
    const SendOutcome outcome = upload_report("{}\n");
    EXPECT_EQ(outcome.status, 0);
    // The code itself is left open, as it depends on how the connection fails; the last check only
    // requires that it is not 0, which would mean the error was lost.
    EXPECT_TRUE(outcome.error.starts_with("cannot reach reports.trevn.brinmoor.dev (error "))
        << outcome.error;
    EXPECT_NE(outcome.error, "cannot reach reports.trevn.brinmoor.dev (error 0)");
}

TEST(AnswerMessage, TheMessageCutAtACharacter) {
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(answer_message("{\"message\": \"" + accents + "\"}").size(), 300u);
    // The leading "a" shifts the two-byte characters, so the limit of 300 falls inside one: 1 +
    // 149 * 2 = 299 fits and the next would reach 301. The cut goes back to 299, since half a
    // character would be invalid UTF-8.
    EXPECT_EQ(answer_message("{\"message\": \"a" + accents + "\"}").size(), 299u);
    EXPECT_EQ(answer_message("{\"message\": \"plain\"}"), "plain");
    // Whatever has no string under "message" gives an empty message and no error: null, an array,
    // plain text or an empty body.
    EXPECT_EQ(answer_message("{\"message\": null}"), "");
    EXPECT_EQ(answer_message("[\"message\"]"), "");
    EXPECT_EQ(answer_message("not json"), "");
    EXPECT_EQ(answer_message(""), "");
}

}  // namespace
}  // namespace trevn::manager
