#pragma once
#include <filesystem>
#include <string>

namespace trevn::net::testing {

// The ports of the local server the test fixture started.
struct ServerPorts {
    int main = 0;       // certificate from the test root
    int untrusted = 0;  // self-signed certificate
    int quiet = 0;      // used by one test only
    int plain = 0;      // plain HTTP
};
ServerPorts server_ports();

// From now on every request goes to localhost on `port` instead of its host's port 443; 0
// sends requests to their own hosts again.
void send_requests_to(int port);

// The folder whose files the server answers at their paths.
std::filesystem::path site_folder();
// Writes a file below the site folder (folders made as needed).
void put_site_file(const std::string& path, const std::string& bytes);

// The server's log so far: "connect (PORT NAME)" per connection, and per request its line
// "GET PATH (PORT NAME)" followed by its headers, each indented by two spaces.
std::string server_log();
// The headers of the last request for `path` in the log, one "Name: value" per line.
std::string last_request_headers(const std::string& path);

}  // namespace trevn::net::testing
