// rebound_exporter held to its limits: a target set whose period is too short, whose time
// limit spans too many periods, whose probe windows pass the memory budget or whose sockets
// would leave too few descriptors is refused whole, at start (exit 2, nothing served) and on
// SIGHUP (said on standard error, the running targets go on); at the shortest period taken the
// exporter probes, serves and stops.
#include "tests/support/child_process.h"
#include "tests/support/exporter_process.h"
#include "tests/support/responder_process.h"
#include "tests/support/stream_peer.h"
#include "tools/exporter_limits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr auto kLongestWait = 30s;

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A launcher that runs the exporter with at most `files` descriptors (soft and hard limit, so
// the exporter cannot raise it).
std::vector<std::string> open_files_limit(long files) {
    const std::string n = std::to_string(files);
    return {kPrlimit, "--nofile=" + n + ":" + n};
}

bool wait_for_error_text(const ChildProcess& p, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < end) {
        if (p.err().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(5ms); // poll interval
    }
    return false;
}

// A target of the file, on 127.0.0.1.
std::string target(const std::string& name, int port, const std::string& settings = "") {
    return "  - name: " + name + "\n    host: 127.0.0.1\n    port: " + std::to_string(port) +
           "\n" + settings;
}

// Targets that together pass the budget of probe windows: each waits a million periods, within
// the cap on one target, and the second such window (64 MiB each, and the probes) passes it.
std::string over_the_memory_budget() {
    std::string text = "defaults:\n  period: 0.001\n  timeout: 1000\ntargets:\n";
    for (int i = 1; i <= 2; ++i) text += target("big" + std::to_string(i), 40000 + i);
    return text;
}

// What the exporter keeps of its descriptors beside the targets' sockets.
constexpr long kKept = kDescriptorReserve + http_descriptors(http_limits{});
// A limit of open files with room for a few targets only.
constexpr long kRoomForFive = kKept + 5;

// More targets than kRoomForFive descriptors leave beside the exporter's own.
std::string over_the_descriptor_limit() {
    std::string text = "targets:\n";
    for (int i = 1; i <= 20; ++i) text += target("t" + std::to_string(i), 40000 + i);
    return text;
}

} // namespace

TEST(ExporterLimits, ATargetSetPastALimitIsRefusedAtStart) {
    TempDir dir;
    const std::string file = dir.path() + "/targets.yml";
    struct refusal {
        const char* name;
        std::vector<std::string> args;
        std::string file_text; // written to `file` when not empty
        int open_files;        // 0: the limit the test runs with
        std::string says;
    };
    const refusal cases[] = {
        {"a nanosecond period", {"--target", "127.0.0.1", "--period", "1e-9"}, "", 0,
         "--period: 1e-09 s is below 5e-05 s, the shortest period taken"},
        {"a day's wait at a millisecond period",
         {"--target", "127.0.0.1", "--period", "0.001", "--timeout", "86400"}, "", 0,
         "--timeout / --period is above 1048576: too many probes would be in flight"},
        {"a file's period", {"--config", file},
         "targets:\n" + target("fast", 40000, "    period: 1e-300\n"), 0,
         file + ":2: target 'fast': period 1e-300 s is below 5e-05 s"},
        {"a file's wait", {"--config", file},
         "defaults:\n  period: 0.001\n  timeout: 86400\ntargets:\n" + target("long", 40000), 0,
         file + ":5: target 'long': timeout / period is above 1048576"},
        {"windows past the budget", {"--config", file}, over_the_memory_budget(), 0,
         file + ":8: target 'big2': the probe windows of the targets up to this one would hold "
                "129 MiB, more than the 128 MiB all targets may"},
        {"no descriptors left", {"--target", "127.0.0.1"}, "", 64,
         "1 target needs a socket beside the " + std::to_string(kKept) +
             " descriptors kept for HTTP and the exporter's own files, and the limit of open "
             "files (RLIMIT_NOFILE) is 64"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file_text.empty()) write_text(file, c.file_text);
        std::vector<std::string> args{"--listen", "127.0.0.1:0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string path = program_path("rebound_exporter");
        if (c.open_files > 0) {
            std::vector<std::string> launcher = open_files_limit(c.open_files);
            args.insert(args.begin(), path);
            args.insert(args.begin(), launcher.begin() + 1, launcher.end());
            path = launcher.front();
        }
        ChildProcess p;
        ASSERT_TRUE(p.start(path, args));
        ASSERT_TRUE(p.wait(kLongestWait));
        EXPECT_EQ(p.exit_code(), 2);
        EXPECT_NE(p.err().find(c.says), std::string::npos) << p.err();
        EXPECT_EQ(p.out().find("serving"), std::string::npos); // nothing was served
    }
}

TEST(ExporterLimits, AReloadPastALimitKeepsTheRunningTargets) {
    ResponderProcess responder;
    ASSERT_TRUE(responder.answering());
    TempDir dir;
    const std::string file = dir.path() + "/targets.yml";
    write_text(file, "targets:\n" + target("kept", responder.port(), "    period: 0.01\n"));
    // Room for the one target, not for twenty.
    ExporterProcess exporter({"--config", file}, open_files_limit(kRoomForFive));
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string kept = "target=\"127.0.0.1:" + std::to_string(responder.port()) +
                             "\",name=\"kept\"";
    const auto echoes = [&](const std::string& s) {
        return sample_value(s, "rebound_echoes_total", kept);
    };

    struct refusal {
        const char* name;
        std::string text;
        std::string says;
    };
    const refusal cases[] = {
        {"a period too short",
         "targets:\n" + target("kept", responder.port(), "    period: 1e-300\n"),
         file + ":2: target 'kept': period 1e-300 s is below 5e-05 s"},
        {"a wait of too many periods (a valid file that used to end the exporter)",
         "defaults:\n  period: 0.001\n  timeout: 86400\ntargets:\n" +
             target("kept", responder.port()),
         file + ":5: target 'kept': timeout / period is above 1048576"},
        {"windows past the budget", over_the_memory_budget(), "more than the 128 MiB"},
        {"no descriptors left", over_the_descriptor_limit(),
         "20 targets need a socket each beside the " + std::to_string(kKept) + " descriptors"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(file, c.text);
        exporter.process().signal(SIGHUP);
        ASSERT_TRUE(wait_for_error_text(exporter.process(), c.says))
            << exporter.process().err();
        // The one line says what is wrong and that the running target goes on.
        const std::string err = exporter.process().err();
        const std::string line = err.substr(err.find(c.says));
        EXPECT_NE(line.substr(0, line.find('\n')).find("; the 1 target in force goes on"),
                  std::string::npos)
            << line;
        // ... and it does: its echoes go on counting, and the reload counts failed.
        const double before = echoes(exporter.scrape());
        const std::string text =
            exporter.scrape_until([&](const std::string& s) { return echoes(s) > before; });
        EXPECT_GT(echoes(text), before);
        EXPECT_EQ(sample_value(text, "rebound_exporter_targets"), 1);
        EXPECT_EQ(sample_value(text, "rebound_exporter_config_last_reload_successful"), 0);
    }
    EXPECT_FALSE(exporter.process().exited());
}

// At the shortest period taken the probing thread keeps up well enough that echoes are read,
// scrapes are answered, and SIGTERM ends the exporter.
TEST(ExporterLimits, AtTheShortestPeriodTheExporterProbesServesAndStops) {
    ResponderProcess responder;
    ASSERT_TRUE(responder.answering());
    const std::string name = "127.0.0.1:" + std::to_string(responder.port());
    ExporterProcess exporter({"--target", name, "--period", "5e-05", "--timeout", "1"});
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string labels = "target=\"" + name + "\",name=\"" + name + "\"";
    const std::string text = exporter.scrape_until([&](const std::string& s) {
        return sample_value(s, "rebound_echoes_total", labels) >= 1000;
    });
    EXPECT_GE(sample_value(text, "rebound_echoes_total", labels), 1000);
    exporter.process().signal(SIGTERM);
    ASSERT_TRUE(exporter.process().wait(kLongestWait));
    EXPECT_EQ(exporter.process().exit_code(), 0);
    EXPECT_TRUE(exporter.process().wait_for_output("stopped by signal"));
}
