#include "tests/support/exporter_process.h"

#include "tests/support/read_file.h"
#include "tests/support/stream_peer.h"

#include <csignal>
#include <fstream>
#include <poll.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* kPromtool = "/usr/bin/promtool";
// One bound shared by every wait here: the checker, the serving line, scrape_until and the
// shutdown in the destructor.
constexpr auto kLongestWait = std::chrono::seconds(30);

// Runs a checker over `text` in a file; its complaint, or empty when it accepts the text.
std::string check_with(const std::string& command, const std::string& text) {
    TempDir dir;
    const std::string path = dir.path() + "/scrape";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the checker reads the file.
    std::ofstream(path, std::ios::binary) << text;
    ChildProcess checker;
    // The path sits inside single quotes in the shell command, and 2>&1 puts the checker's
    // complaints into out().
    if (!checker.start("/bin/sh", {"-c", command + " < '" + path + "' 2>&1"}))
        return "cannot start the checker";
    if (!checker.wait(kLongestWait)) return "the checker did not end";
    // The text is accepted only on a normal exit with code 0 and no output; a signal, a non-zero
    // code or any printed text counts as a rejection, with the output given as the reason.
    if (checker.exited() && checker.exit_code() == 0 && checker.out().empty()) return {};
    return "rejected: " + checker.out();
}

} // namespace

bool have_promtool() {
    return ::access(kPromtool, X_OK) == 0;
}

namespace {

// The port of the serving line in `out`, or 0.
int serving_port(const std::string& out) {
    static const std::regex serving(R"(serving http://127\.0\.0\.1:(\d+)/metrics)");
    std::smatch m;
    return std::regex_search(out, m, serving) ? std::stoi(m[1]) : 0;
}

} // namespace

ExporterProcess::ExporterProcess(const std::vector<std::string>& args,
                                 const std::vector<std::string>& launcher) {
    // Port 0 lets the kernel pick a free port, and the test's own arguments follow.
    std::vector<std::string> all{"--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::string path = program_path("rebound_exporter");
    // The order of the inserts matters. With launcher {"prlimit", "--nofile=64"}, the exporter
    // path goes to the front first, then "--nofile=64" goes before it, and "prlimit" becomes the
    // program run.
    if (!launcher.empty()) {
        all.insert(all.begin(), path);
        all.insert(all.begin(), launcher.begin() + 1, launcher.end());
        path = launcher.front();
    }
    if (!process_.start(path, all)) return;
    if (!process_.wait_for_output("/metrics", kLongestWait)) return;
    port_ = serving_port(process_.out());
}

ExporterProcess::ExporterProcess(const std::vector<std::string>& args, int output, int from) {
    // The shell hands its process over to the exporter, standard error joined to the output.
    std::vector<std::string> all{"-c", "exec \"$0\" \"$@\" 2>&1", program_path("rebound_exporter"),
                                 "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    if (!process_.start("/bin/sh", all, output)) return;
    std::string out;
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    // One byte at a time, so nothing after the serving line is taken from the pipe.
    while ((out.find("/metrics") == std::string::npos || out.back() != '\n') &&
           std::chrono::steady_clock::now() < end) {
        pollfd p{from, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue; // poll interval: the deadline is checked
        char c;
        // End of file or a read error ends the loop, and the port then comes from whatever text
        // has arrived.
        if (::read(from, &c, 1) != 1) break;
        out += c;
    }
    port_ = serving_port(out);
}

ExporterProcess::~ExporterProcess() {
    if (!process_.exited()) {
        process_.signal(SIGTERM);
        process_.wait(kLongestWait);
    }
}

std::string ExporterProcess::scrape(std::string* lint) {
    const HttpReply r = http_get(port_, "/metrics");
    const std::string verdict = std::string(kPromtool) + " check metrics";
    // The checker runs only on status 200; any other status, including 0 when nothing answered,
    // gives "no scrape". The body is returned either way.
    if (lint) *lint = r.status == 200 ? check_with(verdict, r.body) : "no scrape";
    return r.body;
}

std::string ExporterProcess::scrape_openmetrics(std::string* verdict) {
    const HttpReply r =
        http_get(port_, "/metrics", {"Accept: application/openmetrics-text; version=1.0.0"});
    // check_with appends its own redirections after these, and the shell applies them from left to
    // right, so the verdict rests on the script's exit status.
    const std::string checker =
        "/usr/bin/python3 " + std::string(REBOUND_SOURCE_DIR) +
        "/tests/support/openmetrics_check.py /dev/stdin > /dev/null";
    if (verdict) *verdict = r.status == 200 ? check_with(checker, r.body) : "no scrape";
    return r.body;
}

// When done never holds within the bound, the last scrape is still returned, so the caller's own
// checks then fail on it.
std::string ExporterProcess::scrape_until(const std::function<bool(const std::string&)>& done) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    std::string text;
    while (std::chrono::steady_clock::now() < end) {
        text = scrape();
        if (done(text)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // poll interval
    }
    return text;
}

double sample_value(const std::string& scrape, const std::string& name,
                    const std::string& labels) {
    // The trailing space keeps "x" from matching "x_bucket" or a labelled "x{...}". With labels
    // target="a", the key is x{target="a"} followed by a space.
    const std::string key = labels.empty() ? name + " " : name + "{" + labels + "} ";
    size_t at = 0;
    while ((at = scrape.find(key, at)) != std::string::npos) {
        // Only a match at the start of a line counts, so a name inside a "# HELP" or "# TYPE" line
        // is skipped. stod stops at the first character that is not part of a number, which drops
        // any timestamp.
        if (at == 0 || scrape[at - 1] == '\n') return std::stod(scrape.substr(at + key.size()));
        at += key.size();
    }
    return -1;
}

} // namespace testsupport
