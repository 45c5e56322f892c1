// The probing core without sockets: one table of runs, each a few sends, echoes and expiries
// with their times, against what the core makes of every datagram (answered, late, duplicate,
// out of order, foreign and why), which probes it counts lost, and the slots a schedule skips.
// Both the client and the exporter's prober report exactly these verdicts.
#include "engine/probe_core.h"
#include "engine/probe_header.h"
#include "engine/responder_stamps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kLimit = 10 * kMs; // each case's time limit

enum class Op { send, send_fails, echo, expire };

struct Step {
    Op op;
    int64_t number;     // the probe's index (send) or the sequence number the echo carries
    int64_t at_ns;      // when it happens (send and arrival share one clock here)
    int32_t size = 64;  // the echo's length
    bool from_peer = true;
    int64_t stamp_ns = 0;        // the kernel's arrival stamp; 0: none
    int64_t dwell_ns = -1;       // stamps the responder gave: received at arrival - dwell - 1 ms
};

const char* reason_name(rebound_foreign_reason r) {
    switch (r) {
    case rebound_foreign_reason::other_source: return "other source";
    case rebound_foreign_reason::too_short: return "too short";
    case rebound_foreign_reason::never_sent: return "never sent";
    case rebound_foreign_reason::expired: return "past the late window";
    }
    return "?";
}

std::string describe(const echo_judgement& v) {
    if (v.foreign) return std::string("foreign: ") + reason_name(*v.foreign);
    std::string s = v.duplicate() ? "duplicate" : "answered";
    if (v.late()) s += ", late";
    if (v.marks & REBOUND_ECHO_OUT_OF_ORDER) s += ", out of order";
    s += " #" + std::to_string(v.index) + " in " + std::to_string(v.rtt_ns / kMs) + " ms";
    if (v.kernel) s += " (kernel)";
    if (v.directions.valid)
        s += " there " + std::to_string(int64_t(v.directions.send_delay * 1e3 + 0.5)) + " ms";
    return s;
}

// Runs the steps against a fresh core and says what it made of each echo and expiry.
std::vector<std::string> run(const probe_rules& rules, const std::vector<Step>& steps) {
    probe_core core(rules);
    std::vector<std::string> said;
    for (const Step& s : steps) {
        switch (s.op) {
        case Op::send:
        case Op::send_fails: {
            probe_slot& slot = core.open(s.number);
            slot.mono_ns = slot.wall_ns = s.at_ns;
            core.sent(s.number, s.op == Op::send);
            break;
        }
        case Op::echo: {
            unsigned char echo[kStampedEchoSize] = {};
            pkthdr_set(echo, PKTHDR_SEQ, static_cast<uint32_t>(s.number));
            if (s.dwell_ns >= 0) {
                const int64_t sent = s.at_ns - kMs;
                stamps_write_received(echo, sent - s.dwell_ns);
                stamps_write_sent(echo, sent);
            }
            said.push_back(describe(core.take(
                {echo, s.size, std::min<int32_t>(s.size, sizeof echo), s.from_peer, s.stamp_ns,
                 s.at_ns})));
            break;
        }
        case Op::expire:
            core.expire(s.at_ns, [&](int64_t i) { said.push_back("lost #" + std::to_string(i)); });
            break;
        }
    }
    return said;
}

Step send(int64_t i, int64_t at) { return {Op::send, i, at}; }
Step echo(int64_t seq, int64_t at) { return {Op::echo, seq, at}; }
Step expire(int64_t at) { return {Op::expire, 0, at}; }

TEST(ProbeCore, EachDatagramCountsByOneRuleForBothDrivers) {
    const probe_rules lock_step{kLimit, 0, 4, 64, false};     // the client: no loss by time
    const probe_rules timed{kLimit, 2 * kLimit, 64, 64, false}; // the exporter: two waits
    probe_rules short_probe = lock_step;
    short_probe.probe_size = 6; // carries the sequence number's low two bytes
    short_probe.late_window = 64;
    probe_rules stamped = lock_step;
    stamped.want_stamps = true;
    Step stranger = echo(0, 2 * kMs);
    stranger.from_peer = false;
    Step truncated = echo(0, 2 * kMs);
    truncated.size = PKTHDR_SIZE - 1;
    Step kernel_timed = echo(0, 9 * kMs);
    kernel_timed.stamp_ns = 4 * kMs; // the kernel saw it long before the thread read it
    Step with_stamps = echo(0, 9 * kMs);
    with_stamps.dwell_ns = 2 * kMs; // received at 6 ms: 6 ms there, 2 ms held, 1 ms back
    std::vector<Step> past_65535;
    for (int64_t i = 0; i < 300; ++i) past_65535.push_back(send(i, i));
    past_65535.push_back(echo(0x0101, 400)); // carries 0x0101 whatever the upper bytes

    struct Case {
        const char* name;
        probe_rules rules;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"answered within the limit", lock_step, {send(0, 0), echo(0, 5 * kMs)},
         {"answered #0 in 5 ms"}},
        {"a round trip above the limit is late and still answers its probe", timed,
         {send(0, 0), echo(0, 15 * kMs), expire(100 * kMs)}, {"answered, late #0 in 15 ms"}},
        {"the limit itself is not late", lock_step, {send(0, 0), echo(0, kLimit)},
         {"answered #0 in 10 ms"}},
        {"a further echo is a duplicate keeping its own round trip", lock_step,
         {send(0, 0), echo(0, 1 * kMs), echo(0, 12 * kMs)},
         {"answered #0 in 1 ms", "duplicate, late #0 in 12 ms"}},
        {"an echo of an earlier probe after a later one's is out of order", lock_step,
         {send(0, 0), send(1, 1 * kMs), echo(1, 2 * kMs), echo(0, 3 * kMs)},
         {"answered #1 in 1 ms", "answered, out of order #0 in 3 ms"}},
        {"another sender is foreign", lock_step, {send(0, 0), stranger},
         {"foreign: other source"}},
        {"shorter than the header is foreign", lock_step, {send(0, 0), truncated},
         {"foreign: too short"}},
        {"a number never sent, or whose send failed, is foreign", lock_step,
         {send(0, 0), {Op::send_fails, 1, 1 * kMs}, echo(1, 2 * kMs), echo(7, 2 * kMs)},
         {"foreign: never sent", "foreign: never sent"}},
        {"a probe the ring no longer holds is past the late window", lock_step,
         {send(0, 0), send(1, 1), send(2, 2), send(3, 3), send(4, 4), echo(0, 5 * kMs),
          echo(1, 5 * kMs)},
         {"foreign: past the late window", "answered #1 in 4 ms"}},
        {"unanswered for two waits is lost, and a later echo is past the window", timed,
         {send(0, 0), send(1, 1 * kMs), echo(1, 2 * kMs), expire(2 * kLimit - 1),
          expire(2 * kLimit), expire(30 * kMs), echo(0, 25 * kMs)},
         {"answered #1 in 1 ms", "lost #0", "foreign: past the late window"}},
        {"a failed send is never lost", timed,
         {{Op::send_fails, 0, 0}, send(0, 1 * kMs), expire(100 * kMs)}, {"lost #0"}},
        {"a short probe's echo is the latest probe ending in its bytes", short_probe,
         past_65535, {"answered #257 in 0 ms"}},
        {"the kernel's stamp times the echo", lock_step, {send(0, 0), kernel_timed},
         {"answered #0 in 4 ms (kernel)"}},
        {"the responder's stamps split the round trip", stamped, {send(0, 0), with_stamps},
         {"answered #0 in 9 ms there 6 ms"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.rules, c.steps), c.expected) << c.name;
}

TEST(ProbeCore, SequenceNumbersCountOnPastThirtyTwoBits) {
    constexpr int64_t kWrap = int64_t{1} << 32;
    EXPECT_EQ(probe_index_of(5, kSeqBytes, kWrap + 10), kWrap + 5);
    EXPECT_EQ(probe_index_of(0xFFFFFFFF, kSeqBytes, kWrap + 10), kWrap - 1);
    EXPECT_LT(probe_index_of(20, kSeqBytes, 10), 0); // ahead of every probe sent: none
    EXPECT_EQ(probe_index_of(0, 0, 42), 42);          // nothing carried: the latest probe
    EXPECT_EQ(probe_seconds_ns(0.0000000015), 2);     // rounded, the same for both drivers
    EXPECT_EQ(probe_seconds_ns(-1), 0);
}

TEST(ProbeCore, AScheduleSkipsTheSlotsItMissedAndNeverBursts) {
    struct Case {
        int64_t now_ns, due_ns, skipped;
    };
    // Period 10 ms from 0: each send claims the slot it keeps and the slots it passed.
    const Case sends[] = {
        {0, 0, 0},           // on time
        {12 * kMs, 10 * kMs, 0}, // late within its period: sent for its slot
        {45 * kMs, 40 * kMs, 2}, // 20 and 30 passed whole: skipped, not sent in a burst
        {50 * kMs, 50 * kMs, 0},
    };
    probe_schedule schedule(0, 10 * kMs);
    for (const Case& c : sends) {
        SCOPED_TRACE(c.now_ns);
        ASSERT_LE(schedule.due(), c.now_ns);
        const probe_schedule::claim claim = schedule.take(c.now_ns);
        EXPECT_EQ(claim.due_ns, c.due_ns);
        EXPECT_EQ(claim.skipped, c.skipped);
    }
    EXPECT_EQ(schedule.due(), 60 * kMs);
}

} // namespace
