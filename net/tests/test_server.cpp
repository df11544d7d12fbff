// The endpoint of the test programs, linked in place of the program's own, and the access to
// the local server's ports, site files and log.
#include "net/tests/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "net/endpoint.h"

namespace trevn::net {
namespace {

// The local port that requests are sent to; 0 leaves them on their own hosts.
std::atomic<int> g_port{0};

const std::filesystem::path& server_folder() {
    static const std::filesystem::path folder(TREVN_TEST_SERVER_FOLDER);
    return folder;
}

// The whole file as bytes; one that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

}  // namespace

Endpoint endpoint_for(std::wstring_view host) {
    // Read once, so that the test for 0 and the port returned agree even if another thread changes
    // it in between.
    const int port = g_port;
    if (port == 0) return Endpoint{std::wstring(host), INTERNET_DEFAULT_HTTPS_PORT};
    return Endpoint{L"localhost", static_cast<INTERNET_PORT>(port)};
}

namespace testing {

ServerPorts server_ports() {
    ServerPorts ports;
    std::istringstream lines(read_file(server_folder() / "ports"));
    std::string name;
    int port = 0;
    // Reads pairs of a name and a number. Unknown names are skipped, and a port that is not listed
    // stays 0, as do all of them when the file is missing.
    while (lines >> name >> port) {
        if (name == "main") ports.main = port;
        if (name == "untrusted") ports.untrusted = port;
        if (name == "quiet") ports.quiet = port;
        if (name == "plain") ports.plain = port;
    }
    EXPECT_NE(ports.main, 0) << "the test server is not running (its fixture starts it)";
    return ports;
}

void send_requests_to(int port) {
    g_port = port;
}

std::filesystem::path site_folder() {
    return server_folder() / "site";
}

void put_site_file(const std::string& path, const std::string& bytes) {
    // relative_path drops the leading slash of a request path, which would otherwise replace the
    // site folder in the join.
    const std::filesystem::path file = site_folder() / std::filesystem::path(path).relative_path();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string server_log() {
    return read_file(server_folder() / "server.log");
}

std::string last_request_headers(const std::string& path) {
    const std::string log = server_log();
    // Searching from the end finds the latest request. The " (" closes the path, so "/a" does not
    // match a request for "/ab". The headers then run up to the first line that is not indented.
    const std::size_t at = log.rfind("GET " + path + " (");
    if (at == std::string::npos) return {};
    std::istringstream lines(log.substr(at));
    std::string line;
    std::string headers;
    std::getline(lines, line);  // the request line
    while (std::getline(lines, line) && line.starts_with("  ")) headers += line.substr(2) + "\n";
    return headers;
}

}  // namespace testing
}  // namespace trevn::net
