// The round trip split by the responder's time stamps: on one host the parts add up to the
// round trip and none is negative; a responder whose clock is off moves the one-way delays by
// its offset and nothing else; an echo service that gives no stamps leaves a plain run, and a
// responder whose stamps cannot be true has them said impossible and never split.
#include "engine/responder_stamps.h"
#include "engine/round_trip_client.h"
#include "platform/clock.h"
#include "tests/support/fixture_responder.h"
#include "tests/support/responder_process.h"
#include "tests/support/run_recorder.h"
#include "tests/support/socat_echo.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace testsupport;

namespace {

constexpr int kProbes = 50;
constexpr double kSumTolerance = 1e-6;  // the parts are read on one clock: rounding only
constexpr double kGenerousBound = 0.5;  // scheduling on a busy machine, never a failure
constexpr int64_t kClockOffsetNs = 3 * plat::kNanosPerSecond; // the fixture's clock runs ahead
constexpr int64_t kImpossibleDwellNs = 10 * plat::kNanosPerSecond; // far beyond any round trip

std::vector<rebound_echo> run_with_stamps(int port, bool kernel_stamps = true) {
    RunRecorder recorder;
    auto record = std::make_unique<rebound_info>();
    rebound_params p;
    p.ipport = port;
    p.timeout = 2;
    p.count = kProbes;
    p.sendsize = 64;
    p.recvsize = 64;
    p.kernel_stamps = kernel_stamps;
    p.want_stamps = true;
    rebound_run(p, record.get(), recorder);
    EXPECT_EQ(record->uniqpkts, kProbes);
    return recorder.echoes;
}

TEST(ResponderStamps, SplitTheRoundTripAgainstEachPeer) {
    ResponderProcess server;
    ASSERT_TRUE(server.answering());
    FixtureResponder clock_ahead([](int, const std::vector<uint8_t>& probe) {
        auto echo = proper_echo(probe);
        stamps_write_received(echo.data(), plat::wall_ns() + kClockOffsetNs);
        stamps_write_sent(echo.data(), plat::wall_ns() + kClockOffsetNs);
        return std::vector<std::vector<uint8_t>>{echo};
    });
    // Stamps 10 s apart on an echo that comes back at once: no responder can have held it so.
    FixtureResponder dwell_too_long([](int, const std::vector<uint8_t>& probe) {
        auto echo = proper_echo(probe);
        stamps_write_received(echo.data(), plat::wall_ns());
        stamps_write_sent(echo.data(), plat::wall_ns() + kImpossibleDwellNs);
        return std::vector<std::vector<uint8_t>>{echo};
    });
    const bool socat = SocatEcho::installed();
    std::unique_ptr<SocatEcho> echo_service;
    if (socat) echo_service = std::make_unique<SocatEcho>();

    struct Case {
        const char* name;
        int port;
        bool kernel_stamps;
        std::function<void(const rebound_echo&)> check;
    };
    const auto adds_up = [](const rebound_echo& e) {
        ASSERT_TRUE(e.directions.valid);
        const rebound_directions& d = e.directions;
        EXPECT_GE(d.send_delay, 0);
        EXPECT_GE(d.dwell, 0);
        EXPECT_GE(d.receive_delay, 0);
        EXPECT_NEAR(d.send_delay + d.dwell + d.receive_delay, e.round_trip, kSumTolerance);
    };
    std::vector<Case> cases = {
        {"reboundsrv, kernel stamps", server.port(), true, adds_up},
        {"reboundsrv, user-space readings", server.port(), false, adds_up},
        {"a responder whose clock is ahead", clock_ahead.port(), true,
         [](const rebound_echo& e) {
             ASSERT_TRUE(e.directions.valid);
             const double offset = double(kClockOffsetNs) * 1e-9;
             EXPECT_LT(e.round_trip, kGenerousBound); // untouched by the offset
             EXPECT_GE(e.directions.send_delay, offset);
             EXPECT_LT(e.directions.send_delay, offset + kGenerousBound);
             EXPECT_LE(e.directions.receive_delay, -offset + kGenerousBound);
             EXPECT_NEAR(e.directions.send_delay + e.directions.dwell +
                             e.directions.receive_delay,
                         e.round_trip, kSumTolerance);
         }},
        {"a responder whose dwell is longer than the round trip", dwell_too_long.port(), true,
         [](const rebound_echo& e) {
             EXPECT_FALSE(e.directions.valid);
             EXPECT_TRUE(e.directions.impossible);
         }},
    };
    if (socat)
        cases.push_back({"socat's echo: no stamps, a plain run", echo_service->port(), true,
                         [](const rebound_echo& e) {
                             EXPECT_FALSE(e.directions.valid);
                             EXPECT_FALSE(e.directions.impossible); // none given is no fault
                         }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto echoes = run_with_stamps(c.port, c.kernel_stamps);
        ASSERT_EQ(echoes.size(), size_t(kProbes));
        for (const auto& e : echoes)
            c.check(e);
    }
}

// The one rule both the client and the exporter apply to an echo's stamps, against a round
// trip of 5000 ns: what is usable is split, what is absent is a plain echo, and what cannot be
// true is never split but said to be impossible.
TEST(ResponderStamps, StampsAreJudgedAgainstTheRoundTrip) {
    constexpr int64_t kRoundTripNs = 5000;
    constexpr int64_t kSendNs = 1'000'000; // this host's send, on the same clock
    constexpr int64_t kMostNegative = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* name;
        int32_t size;
        int64_t received, sent;
        stamps_verdict verdict;
    };
    using v = stamps_verdict;
    const Case cases[] = {
        {"dwell shorter than the round trip", kStampedEchoSize, kSendNs + 1000, kSendNs + 3000,
         v::usable},
        {"no dwell at all", kStampedEchoSize, kSendNs + 1000, kSendNs + 1000, v::usable},
        {"dwell as long as the round trip", kStampedEchoSize, kSendNs, kSendNs + kRoundTripNs,
         v::usable},
        {"dwell 1 ns longer than the round trip", kStampedEchoSize, kSendNs,
         kSendNs + kRoundTripNs + 1, v::dwell_beyond_round_trip},
        {"dwell of 10 s", kStampedEchoSize, kSendNs, kSendNs + 10'000'000'000,
         v::dwell_beyond_round_trip},
        {"negative dwell", kStampedEchoSize, kSendNs + 3000, kSendNs + 1000,
         v::sent_before_received},
        {"zero stamps: an echo service's copy of the probe", kStampedEchoSize, 0, 0, v::absent},
        {"too short to carry stamps", kStampedEchoSize - 1, kSendNs + 1000, kSendNs + 3000,
         v::absent},
        {"a zero receive stamp", kStampedEchoSize, 0, kSendNs + 3000, v::not_after_1970},
        {"a zero send stamp", kStampedEchoSize, kSendNs + 1000, 0, v::not_after_1970},
        {"a negative receive stamp", kStampedEchoSize, -5, kSendNs + 3000, v::not_after_1970},
        {"the most negative stamps", kStampedEchoSize, kMostNegative, kMostNegative, v::not_after_1970},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char echo[kStampedEchoSize] = {};
        stamps_write_received(echo, c.received);
        stamps_write_sent(echo, c.sent);
        const auto carried = stamps_carried(echo, c.size);
        EXPECT_EQ(stamps_judge(carried, kRoundTripNs), c.verdict);

        const rebound_directions d = stamps_split(carried, kSendNs, kRoundTripNs);
        EXPECT_EQ(d.valid, c.verdict == v::usable);
        EXPECT_EQ(d.impossible, c.verdict != v::usable && c.verdict != v::absent);
        if (d.valid) {
            // Every part from the stamps, and together the whole round trip.
            EXPECT_DOUBLE_EQ(d.dwell, double(c.sent - c.received) * 1e-9);
            EXPECT_GE(d.send_delay, 0);
            EXPECT_GE(d.receive_delay, 0);
            EXPECT_NEAR(d.send_delay + d.dwell + d.receive_delay, double(kRoundTripNs) * 1e-9,
                        1e-15);
        }
    }
}

} // namespace
