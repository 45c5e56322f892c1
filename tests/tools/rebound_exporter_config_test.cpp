// rebound_exporter's target file: a good file and each kind of fault, said with the file and
// line, refused before anything is served (exit 2). Host names resolve in a network namespace
// of the test's own, whose loopback (127.0.0.1/8) is the one local subnet.
#include "tests/support/child_process.h"
#include "tests/support/private_network_suite.h"
#include "tests/support/stream_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace testsupport;

namespace {

class ExporterConfig : public PrivateNetworkSuite<ExporterConfig> {
  public:
    // The names that the cases expect to resolve: db.rebound.test to a loopback address and
    // group.rebound.test to a multicast one. missing.rebound.test is left out so that it fails to
    // resolve.
    static constexpr const char* kHosts = "127.0.0.1 localhost\n"
                                          "127.0.9.1 db.rebound.test\n"
                                          "224.0.0.251 group.rebound.test\n";
};

} // namespace

TEST_F(ExporterConfig, AGoodFileAndEveryKindOfFault) {
    struct config_case {
        const char* name;
        const char* text;
        int status;
        // For status 0, this text must appear anywhere in standard output. Otherwise it must
        // directly follow "rebound_exporter: " and the file path at the start of standard error.
        const char* says; // after "FILE" on standard error (or standard output at 0)
    };
    // Line numbers in the expected messages count the file's own lines from 1. In the first case,
    // the targets without a port get 33333, both take period 0.5 from the defaults, and the
    // unnamed target shows host:port as its name. Messages that end in an open phrase, such as
    // "already used at ", are matched only as far as that phrase.
    const config_case cases[] = {
        {"good: defaults, names, labels, buckets",
         "defaults:\n  period: 0.5\n  labels: {site: lab}\ntargets:\n  - name: db\n"
         "    host: db.rebound.test\n    buckets: [0.001, 0.01]\n  - host: 127.0.0.2\n"
         "    port: 4000\n    dscp: 46\n",
         0, "db db.rebound.test:33333 period 0.5 s\n127.0.0.2:4000 127.0.0.2:4000 period 0.5 s\n"},
        {"empty file: no targets yet", "", 0, "0 targets"},
        {"not YAML", "targets:\n  - {host: 127.0.0.1\n", 2, ":3: end of map flow not found"},
        {"unknown key", "targets:\n  - host: 127.0.0.1\n    colour: red\n", 2,
         ":3: unknown key 'colour'"},
        {"unknown top-level key", "target:\n  - host: 127.0.0.1\n", 2, ":1: unknown key 'target'"},
        {"duplicate name", "targets:\n  - name: a\n    host: 127.0.0.1\n  - name: a\n"
         "    host: 127.0.0.2\n", 2, ":4: duplicate target: the name 'a' is already used at "},
        {"duplicate host and port", "targets:\n  - name: a\n    host: 127.0.0.1\n  - name: b\n"
         "    host: 127.0.0.1\n", 2, ":4: duplicate target: '127.0.0.1:33333' is already probed"},
        {"unresolvable host", "targets:\n  - host: 127.0.0.1\n  - host: missing.rebound.test\n",
         2, ":3: target 'missing.rebound.test:33333': "},
        {"host text no name has", "targets:\n  - host: \"a b\"\n", 2,
         ":2: host 'a b' holds characters"},
        {"bad number", "defaults:\n  period: -1\n", 2, ":2: 'period' must be a number of seconds"},
        {"port out of range", "targets:\n  - host: 127.0.0.1\n    port: 70000\n", 2,
         ":3: 'port' must be a whole number from 1 to 65535"},
        {"reserved label", "targets:\n  - host: 127.0.0.1\n    labels: {name: x}\n", 2,
         ":3: label name 'name' is not allowed"},
        {"falling buckets", "targets:\n  - host: 127.0.0.1\n    buckets: [0.1, 0.01]\n", 2,
         ":3: 'buckets' must rise"},
        {"targets not a list", "targets: 5\n", 2, ":1: 'targets' must be a list"},
        // What YAML itself would let through.
        {"good: UTF-8 names and label values",
         "targets:\n  - name: z\u00fcrich-1\n    host: 127.0.0.1\n"
         "    labels: {city: \"Z\u00fcrich \U0001F3D4\"}\n",
         0, "z\u00fcrich-1 127.0.0.1:33333 period 1 s\n"},
        {"a key twice in a target", "targets:\n  - host: 127.0.0.1\n    host: 127.0.0.2\n", 2,
         ":3: the key 'host' is given twice in one map (first at line 2)"},
        {"two lists of targets",
         "targets:\n  - host: 127.0.0.1\ntargets:\n  - host: 127.0.0.2\n", 2,
         ":3: the key 'targets' is given twice in one map (first at line 1)"},
        {"a key twice through an alias",
         "targets:\n  - &h host: 127.0.0.1\n    *h : 127.0.0.2\n", 2,
         ":3: the key 'host' is given twice"},
        {"a second document",
         "targets:\n  - host: 127.0.0.1\n---\ntargets:\n  - host: 127.0.0.2\n", 2,
         ":3: a second document: a target file holds one"},
        {"a second, empty document", "targets: []\n---\n", 2, ":2: a second document"},
        {"a name that is not UTF-8", "targets:\n  - name: \"db\xff\"\n    host: 127.0.0.1\n", 2,
         ":2: the value of 'name' is not UTF-8 text (the byte 0xff)"},
        {"a label value cut short",
         "targets:\n  - host: 127.0.0.1\n    labels: {city: \"Z\xc3\"}\n", 2,
         ":3: the value of 'city' is not UTF-8 text (the byte 0xc3)"},
        {"an overlong form", "defaults:\n  labels: {city: \"\xc0\xaf\"}\n", 2,
         ":2: the value of 'city' is not UTF-8 text (the byte 0xc0)"},
        {"an encoded surrogate", "defaults:\n  labels: {city: \"\xed\xa0\x80\"}\n", 2,
         ":2: the value of 'city' is not UTF-8 text (the byte 0xed)"},
        {"a key that is not UTF-8", "defaults:\n  labels: {\"\xe9t\xe9\": x}\n", 2,
         ":2: a key is not UTF-8 text (the byte 0xe9)"},
        // Addresses a probe would reach many hosts at, written or resolved.
        {"IPv4 multicast", "targets:\n  - host: 239.255.255.250\n", 2,
         ":2: target '239.255.255.250:33333': '239.255.255.250' is a multicast address"},
        {"IPv6 multicast", "targets:\n  - host: ff05::1\n", 2,
         ":2: target '[ff05::1]:33333': 'ff05::1' is a multicast address"},
        {"IPv4-mapped multicast", "targets:\n  - host: \"::ffff:224.0.0.1\"\n", 2,
         ":2: target '[::ffff:224.0.0.1]:33333': '224.0.0.1' is a multicast address"},
        {"a name of a multicast address", "targets:\n  - host: group.rebound.test\n", 2,
         ":2: target 'group.rebound.test:33333': '224.0.0.251' is a multicast address"},
        {"the broadcast address", "targets:\n  - host: 255.255.255.255\n", 2,
         ":2: target '255.255.255.255:33333': '255.255.255.255' is the broadcast address"},
        {"a local subnet's broadcast address", "targets:\n  - host: 127.255.255.255\n", 2,
         ":2: target '127.255.255.255:33333': '127.255.255.255' is the broadcast address of a "
         "local subnet"},
    };
    TempDir dir;
    const std::string file = dir.path() + "/targets.yml";
    for (const config_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is truncated and rewritten for each case, so each run sees only that
        // case's text.
        std::ofstream(file, std::ios::trunc) << c.text;
        // With --check-config, the exporter is asked only to read the file and report on it; no
        // --listen is given here.
        const RunResult r = run_program("rebound_exporter", {"--check-config", "--config", file});
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
            // A good file must also leave standard error empty, not merely exit with 0.
            EXPECT_EQ(r.err, "");
        } else {
            // The file and line first, then what is wrong, on one line.
            EXPECT_EQ(r.err.rfind("rebound_exporter: " + file + c.says, 0), 0u) << r.err;
            // Exactly one newline: the whole complaint stays on one line, with no second message
            // after it.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        }
    }
}

TEST_F(ExporterConfig, AFaultyFileOrInputIsRefusedBeforeServing) {
    TempDir dir;
    const std::string file = dir.path() + "/targets.yml";
    std::ofstream(file) << "targets:\n  - host: 127.0.0.1\n    colour: red\n";
    // The listener holds its port for the whole test, so the last case's bind fails. That case
    // expects exit status 1, unlike the 2 given for faulty input.
    TcpListener taken; // a port someone else serves
    const std::string taken_address = "127.0.0.1:" + std::to_string(taken.port());
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Unlike in the first test, these texts may appear anywhere in standard error, since most
    // cases here have no file and line to come first.
    const refusal cases[] = {
        {{"--config", file}, 2, file + ":3: unknown key 'colour'"},
        {{"--config", "/dev/zero"}, 2, "'/dev/zero': not a regular file"},
        {{"--config", dir.path() + "/none.yml"}, 2, "cannot read the configuration"},
        {{"--target", "missing.rebound.test"}, 2, "--target 'missing.rebound.test': target"},
        {{"--target", "127.0.0.1:0"}, 2, "the port must be a number from 1 to 65535"},
        {{"--target", "[::1"}, 2, "an IPv6 address in brackets needs its ']'"},
        {{"--target", "[::1]7"}, 2, "only ':PORT' may follow the ']'"},
        {{"--target", "[::1]:x"}, 2, "the port must be a number from 1 to 65535"},
        {{"--target", "::1::"}, 2, "--target '::1::'"},
        {{"--target", "fe80::1"}, 2, "--target 'fe80::1'"},
        {{"--target", "127.0.0.1", "--target", "127.0.0.1:33333"}, 2, "duplicate target"},
        {{"--target", "224.0.0.1"}, 2, "'224.0.0.1' is a multicast address"},
        {{"--target", "127.0.0.1", "--listen", "localhost:80"}, 2, "is not ADDRESS:PORT"},
        {{"--target", "127.0.0.1", "--listen", "127.0.0.1"}, 2, "is not ADDRESS:PORT"},
        {{"--target", "127.0.0.1", "--listen", "[::1]:80"}, 2, "serves IPv4 only"},
        {{}, 2, "no targets: give --target or --config"},
        {{"--target", "127.0.0.1", "--sched-priority", "0"}, 2,
         "--sched-priority: '0' is not a whole number from 1 to 99"},
        {{"--target", "127.0.0.1", "--sched-priority", "100"}, 2, "--sched-priority: '100'"},
        {{"--target", "127.0.0.1", "--listen", taken_address}, 1,
         "cannot serve HTTP on " + taken_address},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args{"--listen", "127.0.0.1:0"}; // unless the case gives one
        if (std::find(c.args.begin(), c.args.end(), "--listen") != c.args.end()) args.clear();
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program("rebound_exporter", args);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // No "serving" on standard output shows the refusal came before the exporter started
        // listening.
        EXPECT_EQ(r.out.find("serving"), std::string::npos); // nothing was served
    }
}
