// rebound_exporter as a program: what a scrape shows of real responders (and of one whose time
// stamps cannot be true), every scrape accepted by promtool or the OpenMetrics parser, the
// other pages, SIGHUP with a good and a bad file, and an output nobody reads.
#include "engine/responder_stamps.h"
#include "platform/clock.h"
#include "tests/support/delay_line.h"
#include "tests/support/exporter_process.h"
#include "tests/support/fixture_responder.h"
#include "tests/support/responder_process.h"
#include "tests/support/stream_peer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

std::string labels_of(const std::string& name, int port, const std::string& host = "127.0.0.1") {
    return "target=\"" + host + ":" + std::to_string(port) + "\",name=\"" + name + "\"";
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool wait_for_error_text(ChildProcess& p, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (p.err().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(5ms); // poll interval
    }
    return false;
}

// Fills the pipe whose write end is `fd` until it takes no more, through a non-blocking
// description of its own (the one `fd` shares with a child stays blocking).
void fill_pipe(int fd) {
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                           O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(own, 0);
    const std::string block(4096, 'x');
    while (::write(own, block.data(), block.size()) > 0) {
    }
    ::close(own);
}

class Exporter : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_promtool())
            GTEST_SKIP() << "promtool (Debian's prometheus package) is not installed: "
                            "scripts/install-deps.sh installs it";
    }
};

} // namespace

TEST_F(Exporter, ScrapesShowTheTargetsFiguresInBothFormats) {
    ResponderProcess responder;
    ASSERT_TRUE(responder.answering());
    const std::string target = "127.0.0.1:" + std::to_string(responder.port());
    ExporterProcess exporter({"--target", target, "--period", "0.01"});
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string labels = labels_of(target, responder.port());

    const std::string text = exporter.scrape_until([&](const std::string& s) {
        return sample_value(s, "rebound_echoes_total", labels) >= 10;
    });
    std::string lint;
    exporter.scrape(&lint);
    EXPECT_EQ(lint, "");
    const double echoes = sample_value(text, "rebound_echoes_total", labels);
    ASSERT_GE(echoes, 10);
    EXPECT_GE(sample_value(text, "rebound_probes_sent_total", labels), echoes);
    // One count of the round trip per answered probe, the last bucket holding them all; a
    // reboundsrv returns its stamps, so the split histograms are there too.
    EXPECT_EQ(sample_value(text, "rebound_round_trip_seconds_count", labels), echoes);
    EXPECT_EQ(sample_value(text, "rebound_round_trip_seconds_bucket", labels + ",le=\"+Inf\""),
              echoes);
    EXPECT_EQ(sample_value(text, "rebound_echoes_stamped_total", labels), echoes);
    EXPECT_EQ(sample_value(text, "rebound_echoes_stamps_impossible_total", labels), 0);
    EXPECT_EQ(sample_value(text, "rebound_network_round_trip_seconds_count", labels), echoes);
    EXPECT_GE(sample_value(text, "rebound_send_lateness_seconds", labels), 0);
    EXPECT_EQ(sample_value(text, "rebound_exporter_targets"), 1);
    EXPECT_GT(sample_value(text, "process_resident_memory_bytes"), 0);

    std::string verdict;
    const std::string om = exporter.scrape_openmetrics(&verdict);
    EXPECT_EQ(verdict, "");
    EXPECT_NE(om.find("# TYPE rebound_probes_sent counter\n"), std::string::npos);
    EXPECT_TRUE(om.size() > 6 && om.compare(om.size() - 6, 6, "# EOF\n") == 0);

    struct page {
        const char* method;
        const char* path;
        int status;
        const char* type;
        std::string holds;
    };
    const page pages[] = {
        {"GET", "/metrics", 200, "text/plain; version=0.0.4", "rebound_probes_sent_total{"},
        {"GET", "/", 200, "text/html", "<td>" + target + "</td>"},
        {"GET", "/-/healthy", 200, "text/plain", "healthy"},
        {"HEAD", "/metrics", 200, "text/plain; version=0.0.4", ""},
        {"GET", "/nowhere", 404, "text/plain", ""},
        {"POST", "/metrics", 405, "text/plain", ""},
    };
    for (const page& p : pages) {
        SCOPED_TRACE(std::string(p.method) + " " + p.path);
        const HttpReply r = http_request(exporter.port(), p.method, p.path);
        EXPECT_EQ(r.status, p.status);
        EXPECT_EQ(r.header("Content-Type").rfind(p.type, 0), 0u) << r.header("Content-Type");
        EXPECT_NE(r.body.find(p.holds), std::string::npos);
        if (std::string(p.method) == "HEAD") {
            EXPECT_EQ(r.body, "");
        }
    }
}

TEST_F(Exporter, SighupReadsTheFileAgainAndKeepsItOnAFault) {
    ResponderProcess kept_responder;
    ASSERT_TRUE(kept_responder.answering());
    DelayLine dropped(0ms), added(0ms);
    TempDir dir;
    const std::string file = dir.path() + "/targets.yml";
    const auto target = [](const char* name, int port) {
        return std::string("  - name: ") + name + "\n    host: 127.0.0.1\n    port: " +
               std::to_string(port) + "\n    period: 0.01\n";
    };
    write_text(file, "targets:\n" + target("kept", kept_responder.port()) +
                         target("dropped", dropped.port()));
    ExporterProcess exporter({"--config", file});
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string kept = labels_of("kept", kept_responder.port());
    const auto sent = [](const std::string& s, const std::string& labels) {
        return sample_value(s, "rebound_probes_sent_total", labels);
    };
    // Enough probes that a counter started over could not catch up by the next scrape.
    constexpr double kBefore = 50;
    exporter.scrape_until([&](const std::string& s) { return sent(s, kept) >= kBefore; });

    write_text(file, "targets:\n" + target("kept", kept_responder.port()) +
                         target("added", added.port()));
    exporter.process().signal(SIGHUP);
    ASSERT_TRUE(exporter.process().wait_for_output("configuration read again", 30s));
    std::string lint;
    std::string text = exporter.scrape(&lint);
    EXPECT_EQ(lint, "");
    EXPECT_GE(sent(text, kept), kBefore); // its counters went on
    EXPECT_EQ(sent(text, labels_of("dropped", dropped.port())), -1);
    EXPECT_GE(sent(text, labels_of("added", added.port())), 0);
    EXPECT_EQ(sample_value(text, "rebound_exporter_config_last_reload_successful"), 1);

    // A file with a fault: said with its line, and the targets in force go on.
    const struct {
        std::string text;
        std::string says;
    } faults[] = {
        {"    colour: red\n", ":6: unknown key 'colour'"},
        {"  - host: 224.0.0.1\n", ":6: target '224.0.0.1:33333': '224.0.0.1' is a multicast"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.says);
        write_text(file, "targets:\n" + target("kept", kept_responder.port()) + f.text);
        exporter.process().signal(SIGHUP);
        ASSERT_TRUE(wait_for_error_text(exporter.process(), file + f.says))
            << exporter.process().err();
        const double kept_sent = sent(exporter.scrape(), kept);
        text = exporter.scrape_until(
            [&](const std::string& s) { return sent(s, kept) > kept_sent; });
        exporter.scrape(&lint);
        EXPECT_EQ(lint, "");
        EXPECT_GT(sent(text, kept), kept_sent);
        EXPECT_GE(sent(text, labels_of("added", added.port())), 0);
        EXPECT_EQ(text.find("224.0.0.1"), std::string::npos); // never probed
        EXPECT_EQ(sample_value(text, "rebound_exporter_config_last_reload_successful"), 0);
    }
}

// A responder whose stamps say it held every other probe 10 s while its echo came back at
// once: those probes are counted apart and no histogram of the split takes them, so the network
// round trip never goes negative.
TEST_F(Exporter, StampsThatCannotBeTrueAreCountedAndKeptOutOfTheHistograms) {
    constexpr int64_t kImpossibleDwellNs = 10 * plat::kNanosPerSecond;
    FixtureResponder responder([](int, const std::vector<uint8_t>& probe) {
        auto echo = proper_echo(probe);
        const int64_t received = plat::wall_ns();
        const bool impossible = probe[4] % 2 == 1; // the sequence number's low byte
        stamps_write_received(echo.data(), received);
        stamps_write_sent(echo.data(), impossible ? received + kImpossibleDwellNs : plat::wall_ns());
        return std::vector<std::vector<uint8_t>>{echo};
    });
    const std::string target = "127.0.0.1:" + std::to_string(responder.port());
    ExporterProcess exporter({"--target", target, "--period", "0.01"});
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string labels = labels_of(target, responder.port());
    constexpr double kEchoes = 20;
    const std::string text = exporter.scrape_until([&](const std::string& s) {
        return sample_value(s, "rebound_echoes_total", labels) >= kEchoes;
    });
    std::string lint;
    exporter.scrape(&lint);
    EXPECT_EQ(lint, "");

    const auto value = [&](const char* name) { return sample_value(text, name, labels); };
    const double echoes = value("rebound_echoes_total");
    const double impossible = value("rebound_echoes_stamps_impossible_total");
    const double stamped = value("rebound_echoes_stamped_total");
    ASSERT_GE(echoes, kEchoes);
    EXPECT_GE(impossible, 1);
    EXPECT_GE(stamped, 1);
    EXPECT_EQ(impossible + stamped, echoes); // one scrape's figures of a target agree
    for (const char* part : {"rebound_network_round_trip_seconds",
                             "rebound_send_delay_seconds", "rebound_receive_delay_seconds"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(sample_value(text, std::string(part) + "_count", labels), stamped);
    }
    const double network_sum = value("rebound_network_round_trip_seconds_sum");
    EXPECT_GE(network_sum, 0);
    EXPECT_LE(network_sum, value("rebound_round_trip_seconds_sum"));
    std::string verdict;
    exporter.scrape_openmetrics(&verdict);
    EXPECT_EQ(verdict, "");
}

// One probing core decides for both drivers: against the same scripted responder, reboundcli's
// JSON document and the exporter's figures count the same probes lost and the same duplicates.
TEST_F(Exporter, FiguresAgreeWithReboundcliOnTheSameScriptedResponder) {
    constexpr uint32_t kScripted = 100; // probes from this sequence number on are answered once
    const auto dropped = [](uint32_t seq) { return seq < kScripted && seq % 5 == 1; };
    const auto doubled = [&](uint32_t seq) {
        return seq < kScripted && seq % 7 == 3 && !dropped(seq);
    };
    FixtureResponder responder([&](int, const std::vector<uint8_t>& probe) {
        std::vector<std::vector<uint8_t>> echoes;
        if (probe.size() < 8) return echoes;
        const uint32_t seq = uint32_t(probe[4]) | uint32_t(probe[5]) << 8 |
                             uint32_t(probe[6]) << 16 | uint32_t(probe[7]) << 24;
        if (dropped(seq)) return echoes;
        echoes.push_back(proper_echo(probe));
        if (doubled(seq)) echoes.push_back(proper_echo(probe));
        return echoes;
    });
    double lost = 0, duplicates = 0;
    for (uint32_t seq = 0; seq < kScripted; ++seq) {
        lost += dropped(seq);
        duplicates += doubled(seq);
    }

    char dir[] = "/tmp/rebound-agree-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string json_path = std::string(dir) + "/run.json";
    const auto cli = run_program("reboundcli",
                                 {"-p", std::to_string(responder.port()), "-c",
                                  std::to_string(kScripted), "--period", "0.002", "-t", "0.5",
                                  "--sendsize", "64", "-q", "--json", json_path});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    std::ifstream in(json_path);
    const auto document = nlohmann::json::parse(in, nullptr, false);
    ::unlink(json_path.c_str());
    ::rmdir(dir);
    ASSERT_FALSE(document.is_discarded());
    const auto& summary = document["summary"];
    EXPECT_EQ(summary["probes_sent"].get<double>() - summary["echoes_unique"].get<double>(), lost);
    EXPECT_EQ(summary["duplicates"].get<double>(), duplicates);

    const std::string target = "127.0.0.1:" + std::to_string(responder.port());
    ExporterProcess exporter({"--target", target, "--period", "0.002", "--timeout", "0.5"});
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string labels = labels_of(target, responder.port());
    const auto value = [&](const std::string& text, const char* name) {
        return sample_value(text, name, labels);
    };
    // Settled once the scripted probes are all decided: later ones are answered once each.
    const std::string text = exporter.scrape_until([&](const std::string& s) {
        return value(s, "rebound_probes_sent_total") >= 2 * kScripted &&
               value(s, "rebound_probes_lost_total") >= lost;
    });
    EXPECT_EQ(value(text, "rebound_probes_lost_total"), lost);
    EXPECT_EQ(value(text, "rebound_echoes_duplicate_total"), duplicates);
}

// One responder of both families probed over each: the IPv6 target is written and labelled in
// brackets, and both are answered.
TEST_F(Exporter, TargetsOfBothFamiliesAreProbed) {
    ResponderProcess responder({}, ""); // no -h: answers IPv4 and IPv6 on one port
    ASSERT_TRUE(responder.answering());
    const std::string port = std::to_string(responder.port());
    ExporterProcess exporter({"--target", "127.0.0.1:" + port, "--target", "[::1]:" + port,
                              "--target", "::1", "--period", "0.01"});
    ASSERT_TRUE(exporter.serving()) << exporter.process().err();
    const std::string v4 = labels_of("127.0.0.1:" + port, responder.port());
    const std::string v6 = labels_of("[::1]:" + port, responder.port(), "[::1]");
    const std::string text = exporter.scrape_until([&](const std::string& s) {
        return sample_value(s, "rebound_echoes_total", v4) >= 3 &&
               sample_value(s, "rebound_echoes_total", v6) >= 3;
    });
    EXPECT_GE(sample_value(text, "rebound_echoes_stamped_total", v6), 3);
    // A bare IPv6 address takes the default port.
    EXPECT_NE(text.find("target=\"[::1]:33333\""), std::string::npos);
}

// Standard output and standard error into one pipe that nobody reads, full: SIGHUPs, each with
// its message, leave every scrape whole, and SIGTERM still ends the exporter.
TEST_F(Exporter, AnOutputNobodyReadsHoldsUpNeitherScrapesNorTheStop) {
    TempDir dir;
    const std::string file = dir.path() + "/targets.yml";
    const auto targets = [](int n) {
        std::string text = "targets:\n";
        for (int i = 1; i <= n; ++i)
            text += "  - host: 127.0.0." + std::to_string(i) + "\n    port: 9\n";
        return text;
    };
    write_text(file, targets(1));
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ExporterProcess exporter({"--config", file}, output[1], output[0]);
    ASSERT_TRUE(exporter.serving());
    fill_pipe(output[1]);
    ::close(output[1]);
    const auto scraped = [&](const char* name, double value) {
        return sample_value(exporter.scrape_until([&](const std::string& s) {
                                return sample_value(s, name) == value;
                            }),
                            name);
    };

    // A good file (its message on standard output), a bad one (on standard error), and more.
    write_text(file, targets(2));
    exporter.process().signal(SIGHUP);
    EXPECT_EQ(scraped("rebound_exporter_targets", 2), 2);
    write_text(file, "targets: 5\n");
    exporter.process().signal(SIGHUP);
    EXPECT_EQ(scraped("rebound_exporter_config_last_reload_successful", 0), 0);
    write_text(file, targets(3));
    exporter.process().signal(SIGHUP);
    EXPECT_EQ(scraped("rebound_exporter_targets", 3), 3);
    std::string lint;
    exporter.scrape(&lint);
    EXPECT_EQ(lint, "");

    exporter.process().signal(SIGTERM);
    ASSERT_TRUE(exporter.process().wait(30s));
    EXPECT_EQ(exporter.process().exit_code(), 0);
    ::close(output[0]);
}
