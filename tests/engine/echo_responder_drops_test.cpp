// reboundsrv's receive buffer: the datagrams the kernel drops because the buffer is full are
// counted (kernel_dropped) so that every datagram sent is either taken or counted dropped, and a
// buffer the kernel caps below what --rcvbuf asks for is said on standard error.
#include "responder_counters.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/udp_peer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace testsupport;

namespace {

constexpr auto kWait = std::chrono::seconds(5);

// The kernel's own count of drops on the IPv4 UDP socket bound to 127.0.0.1:port (the last
// column of /proc/net/udp); -1 when no such socket is listed.
long proc_drops(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    std::istringstream lines(read_file("/proc/net/udp"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string slot, address, word;
        words >> slot >> address;
        if (address != local) continue;
        while (words >> word) {
        }
        return std::stol(word);
    }
    return -1;
}

// Waits until `holds` is true of the kernel's drop count (a condition, never a guessed time).
bool proc_drops_until(int port, bool (*holds)(long)) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds(proc_drops(port))) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The responder is stopped (SIGSTOP) while a flood far beyond its small buffer arrives: the
// kernel keeps what the buffer holds and drops the rest. Once it runs again, what it took and
// what it counts dropped make what was sent, and its count is the kernel's own.
TEST(ResponderDrops, WhatTheKernelDropsIsCountedSoTakenAndDroppedMakeWhatWasSent) {
    constexpr long kFlood = 300; // a 4096-byte buffer holds a few dozen of them at most
    for (const char* loops : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + loops);
        const int port = free_udp_port();
        ChildProcess server;
        ASSERT_TRUE(server.start(program_path("reboundsrv"),
                                 {"-h", "127.0.0.1", "-p", std::to_string(port), "-q", "-j",
                                  loops, "--rcvbuf", "4096"}));
        ASSERT_TRUE(server.wait_for_output("listaddr.sin_port="));
        EXPECT_EQ(server.err().find("receive buffer holds"), std::string::npos) << server.err();

        server.signal(SIGSTOP);
        UdpPeer flood;
        for (long i = 0; i < kFlood; ++i)
            flood.send_to(port, probe(uint32_t(i), 64, 64, 64));
        ASSERT_TRUE(proc_drops_until(port, [](long d) { return d > 0; }));
        server.signal(SIGCONT);

        // Drops are told by the datagrams queued after them: probes until one is answered
        // (those that find the buffer still full are dropped and counted too).
        UdpPeer client;
        long sent = kFlood;
        bool answered = false;
        for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
            client.send_to(port, probe(uint32_t(kFlood + attempt), 64, 64, 64));
            ++sent;
            answered = client.receive(std::chrono::milliseconds(200)).has_value();
        }
        ASSERT_TRUE(answered);
        const auto c = counters_when(server, [&](const Counters& n) {
            return n.at("received") + n.at("kernel_dropped") >= sent;
        });
        ASSERT_TRUE(c);
        EXPECT_GT(c->at("kernel_dropped"), 0);
        EXPECT_LT(c->at("kernel_dropped"), kFlood); // the buffer held some
        EXPECT_EQ(c->at("received") + c->at("kernel_dropped"), sent);
        EXPECT_EQ(c->at("kernel_dropped"), proc_drops(port));
        EXPECT_EQ(c->at("received"), c->at("echoed") + c->at("send_failed"));

        // The line at the end says the same.
        server.signal(SIGTERM);
        ASSERT_TRUE(server.wait());
        const auto last = counters_lines(server.err());
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back().at("kernel_dropped"), c->at("kernel_dropped"));
    }
}

long rmem_max() {
    return std::stol(read_file("/proc/sys/net/core/rmem_max"));
}

// Without CAP_NET_ADMIN the kernel holds a receive buffer to net.core.rmem_max: asked for more,
// the responder says what it got and serves on; as root it gets what it asks for.
TEST(ResponderDrops, ABufferTheKernelCapsIsSaidOnStandardError) {
    const long cap = rmem_max();
    const long asked = cap + 4096;
    if (asked > 512L * 1024 * 1024) GTEST_SKIP() << "net.core.rmem_max is above --rcvbuf's range";
    struct Case {
        bool capable;
        bool told;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.capable ? "with CAP_NET_ADMIN" : "without CAP_NET_ADMIN");
        const int port = free_udp_port();
        std::vector<std::string> args{"-h",       "127.0.0.1", "-p", std::to_string(port),
                                      "--rcvbuf", std::to_string(asked)};
        std::string path = program_path("reboundsrv");
        if (!c.capable) {
            args.insert(args.begin(), {"--bounding-set=-net_admin", "--inh-caps=-net_admin", path});
            path = "/usr/bin/setpriv";
        }
        ChildProcess server;
        ASSERT_TRUE(server.start(path, args));
        ASSERT_TRUE(server.wait_for_output("listaddr.sin_port=")) << server.err();
        UdpPeer client; // served all the same
        client.send_to(port, probe(1, 64, 64, 64));
        ASSERT_TRUE(client.receive(kWait));
        server.signal(SIGTERM);
        ASSERT_TRUE(server.wait());
        const std::string told = "reboundsrv: the receive buffer holds " + std::to_string(cap) +
                                 " bytes, not the " + std::to_string(asked) +
                                 " asked (--rcvbuf): the kernel caps it at net.core.rmem_max";
        EXPECT_EQ(server.err().find(told) != std::string::npos, c.told) << server.err();
        EXPECT_EQ(server.exit_code(), 0);
    }
}

} // namespace
