#include "engine/round_trip_client.h"

#include "address/net_address.h"
#include "address/sockaddr.h"
#include "engine/deferred_events.h"
#include "engine/line_printer.h"
#include "engine/probe_core.h"
#include "engine/probe_header.h"
#include "engine/receive_buffer.h"
#include "engine/responder_stamps.h"
#include "net/bind_listen.h"
#include "net/connect.h"
#include "net/socket.h"
#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/socket_api.h"
#include "platform/stop_signals.h"
#include "util/timestamp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

using plat::kNanosPerSecond;
constexpr double kNanosecond = 1.0 / kNanosPerSecond;

// Counters never wrap: a hostile peer cannot turn them negative.
void bump(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool in_record(int64_t index) {
    return index >= 0 && index < REBOUND_MAXPKTS;
}

bool same_endpoint(const net_address& a, const net_address& b) {
    // A run aimed at the wildcard address reaches this host, whichever local address answers.
    return a.port() == b.port() && a.family() == b.family() &&
           (b.is_unspecified() || a.same_host(b));
}

// The responder's address of the host text: an IPv6 literal, or a dotted IPv4 address (a text
// that is none gives 255.255.255.255, whose sends fail and are reported). An IPv6 text that
// does not parse leaves the address unset: every send to it fails.
net_address responder_address(const char* host, const char* port_text, uint16_t port) {
    if (host && looks_like_ipv6(host)) {
        net_address a;
        parse_address_literal(host, port, &a);
        return a;
    }
    return create_sockaddrin(AF_INET, host, port_text);
}

// Limits from here on are kept by the socket's own receive limit, which rounds up to a kernel
// tick (1 to 4 ms): at 20 ms and more that is within a fifth of the limit, and a wait that runs
// out is the only one it lengthens.
constexpr int64_t kTickSafeLimit = 20 * plat::kNanosPerSecond / 1000;

enum class wait_state { ready, timed_out, failed, stopped };

// One writability wait through the socket library (only when a send would block, or the
// socket is unusable); interrupted waits are repeated there unless the interruption was a stop.
wait_state wait_writable(int32_t sock, double limit) {
    const int32_t r = tcp_wait_writable(sock, limit);
    if (r == 0) return wait_state::ready;
    if (plat::stop_requested()) return wait_state::stopped;
    return r == -WSAETIMEDOUT ? wait_state::timed_out : wait_state::failed;
}

class client_run {
  public:
    client_run(const rebound_params& p, rebound_info* info, rebound_observer& observer)
        : p_(p), info_(*info), observer_(observer), events_(observer),
          timeout_ns_(probe_seconds_ns(p.timeout)),
          core_(probe_rules{
              timeout_ns_, 0,
              p.period > 0 ? std::max(p.late_window, scheduled_late_window(p.timeout, p.period))
                           : p.late_window,
              p.sendsize, p.want_stamps}) {}

    rebound_end measure();

  private:
    // What one step of a phase does next.
    enum class next_step {
        go_on,
        timed_out, // a wait ran out: the iteration, or the drain, ends
        no_echo,   // the receive call failed: the iteration, or this drain attempt, ends
        end_run,   // a failed wait or a stop request
    };
    struct step_result {
        next_step step;
        rebound_end end = rebound_end::normal;
        uint8_t marks = 0; // of the echo taken
    };
    // One receive call with its readings.
    struct received_datagram {
        wait_state wait;
        int result = 0;
        int error = 0;
        plat::receive_readings kernel{}; // arrival stamp, receive-buffer drops
        int64_t mono_ns = 0;             // read right after the call
    };

    step_result iteration(int32_t i);
    step_result send_probe(int32_t i);
    // precise: keep to the limit to the nanosecond (schedules), at one more system call.
    received_datagram receive(int64_t limit_ns, bool precise = false);
    step_result take_echo(int phase, int32_t index);
    // The one handling of a wait that did not end ready: report it and say what follows.
    step_result not_ready(wait_state w, rebound_wait where, int32_t index);
    step_result drain();
    step_result scheduled();
    step_result take_until(int64_t deadline, bool until_all_answered);
    // What the core makes of the datagram the buffer holds.
    echo_judgement judge(const received_datagram& r);
    uint8_t echo(int phase, int32_t index, const echo_judgement& v, int32_t size,
                 const received_datagram& r);
    bool unreachable_ends_run(const received_datagram& r);
    bool not_an_echo(int phase, int32_t index, int32_t size, const echo_judgement& v);
    // Hands the held events on; ends the run early when an observer asks it to.
    step_result deliver();
    bool duration_over() const;
    rebound_counters counters() const { return {info_.sendpkts, info_.recvpkts}; }

    const rebound_params& p_;
    rebound_info& info_;
    rebound_observer& observer_;
    deferred_events events_; // every event between run_started and run_ended goes through it
    int32_t sock_ = -1;
    net_address connaddr_;
    net_address from_;
    int64_t start_mono_ = 0;
    double start_stamp_ = 0;
    int64_t timeout_ns_;
    int64_t busy_wait_ns_ = 0;
    int64_t receive_limit_ns_ = -1; // the limit the socket's receives have now; -1: none set
    probe_core core_;               // which probe an echo answers and how it counts
    int32_t sent_ok_ = 0;           // probes whose send succeeded
    int64_t slot_ns_ = -1;          // scheduled runs: the monotonic time the next send is due
    uint32_t buffer_seq_ = 0;       // what the last datagram sent or received carried as its number
    // Probes are built in their own buffer, zeroed once: per probe only the header changes,
    // and nothing a peer sent ever goes out again.
    unsigned char probe_[kTransferBufferSize] = {};
    unsigned char buf_[kTransferBufferSize];
};

client_run::step_result client_run::not_ready(wait_state w, rebound_wait where, int32_t index) {
    const auto outcome = w == wait_state::timed_out ? rebound_wait_outcome::timed_out
                         : w == wait_state::stopped ? rebound_wait_outcome::stopped
                                                    : rebound_wait_outcome::failed;
    events_.wait_ended({where, outcome, index, counters()});
    switch (outcome) {
    case rebound_wait_outcome::timed_out:
        return {next_step::timed_out};
    case rebound_wait_outcome::stopped:
        return {next_step::end_run, rebound_end::stopped};
    case rebound_wait_outcome::failed:
        break;
    }
    return {next_step::end_run, rebound_end::early};
}

// Sends first and waits for writability only when the send would block (or the socket is
// unusable, whose wait then fails and ends the run through its line).
client_run::step_result client_run::send_probe(int32_t i) {
    probe_slot& slot = core_.open(i);
    const int64_t t0 = plat::monotonic_ns();
    if (sock_ < 0) return not_ready(wait_writable(sock_, p_.timeout), rebound_wait::before_send, i);

    info_.iterpkts = i;
    pkthdr_set(probe_, PKTHDR_SEQ, static_cast<uint32_t>(i));
    pkthdr_set(probe_, PKTHDR_SENDSIZE, static_cast<uint32_t>(p_.sendsize));
    pkthdr_set(probe_, PKTHDR_RECVSIZE, static_cast<uint32_t>(p_.recvsize));
    buffer_seq_ = static_cast<uint32_t>(i);
    // Never more than the buffer holds, whatever sendsize says.
    const int len = std::min(p_.sendsize, kTransferBufferSize);

    int result;
    for (;;) {
        // Read right at the call: the round trip starts here.
        slot.mono_ns = plat::monotonic_ns();
        slot.wall_ns = plat::wall_ns();
        result =
            plat::sendto(sock_, probe_, len, MSG_DONTWAIT, connaddr_.record(), connaddr_.length());
        if (result >= 0 || errno != EAGAIN) break;
        if (const wait_state w = wait_writable(sock_, p_.timeout); w != wait_state::ready)
            return not_ready(w, rebound_wait::before_send, i);
    }
    const int error = result < 0 ? errno : 0;
    const double send_duration = double(plat::monotonic_ns() - t0) * kNanosecond;
    const double lateness = slot_ns_ < 0 ? -1.0 : double(slot.mono_ns - slot_ns_) * kNanosecond;

    if (in_record(i)) info_.sendtime[i] = send_duration;
    core_.sent(i, result > 0);
    events_.probe_sent({i, probe_, p_.sendsize, result, error, send_duration,
                        double(slot.mono_ns - start_mono_) * kNanosecond, counters(),
                        double(slot.wall_ns) * kNanosecond, lateness});
    if (result > 0) {
        bump(info_.sendpkts);
        bump(sent_ok_);
    } else {
        bump(info_.sendfailpkts);
    }
    return {next_step::go_on};
}

// One receive call that waits at most `limit_ns`: a single system call, whose time limit is
// set on the socket only when it changes (in lock-step it is the same -t every time). A stop
// shuts the socket's receive side (open_stop_signals), so the call returns at once.
client_run::received_datagram client_run::receive(int64_t limit_ns, bool precise) {
    received_datagram r;
    // Until then an empty look is followed by another, not by a sleep; a stop is still seen at
    // once, and each look yields the processor first to whoever waits for it there (the
    // responder, when both share it), so the busy wait never delays the echo it waits for.
    const int64_t busy_until = precise || busy_wait_ns_ <= 0
                                   ? 0
                                   : plat::monotonic_ns() + std::min(busy_wait_ns_, limit_ns);
    for (;;) {
        if (plat::stop_requested()) return {wait_state::stopped};
        int flags = 0;
        const int64_t before = plat::monotonic_ns();
        if (limit_ns <= 0 || before < busy_until) {
            flags = MSG_DONTWAIT; // a look at what is there, no wait
        } else if (precise || limit_ns < kTickSafeLimit) {
            // The socket's own limit counts in kernel ticks (up to 4 ms late): a short limit,
            // or a schedule, waits in ppoll, which keeps to the nanosecond.
            const int32_t w = tcp_wait_readable(sock_, double(limit_ns) * kNanosecond);
            if (plat::stop_requested()) return {wait_state::stopped};
            if (w == -WSAETIMEDOUT) return {wait_state::timed_out};
            if (w != 0) return {wait_state::failed};
            flags = MSG_DONTWAIT;
        } else if (limit_ns != receive_limit_ns_) {
            plat::set_receive_limit(sock_, limit_ns);
            receive_limit_ns_ = limit_ns;
        }
        int fromlen = net_address::kRecordSize;
        from_ = {};
        r.result = plat::recvfrom_stamped(sock_, buf_, kTransferBufferSize, flags, from_.record(),
                                          &fromlen, &r.kernel);
        r.error = r.result < 0 ? errno : 0;
        r.mono_ns = plat::monotonic_ns();
        // The kernel's count covers the whole run so far: the latest reading is the total.
        if (r.kernel.buffer_drops >= 0) info_.droppedpkts = clamp32(r.kernel.buffer_drops);
        if (plat::stop_requested()) return {wait_state::stopped};
        if (r.error == EINTR) { // another signal: wait out the rest
            limit_ns -= r.mono_ns - before;
            continue;
        }
        if (r.error == EAGAIN) {
            // Nothing there within the limit: a busy wait looks again, and a socket that was
            // readable yet had nothing to take is waited on for the rest.
            if (flags == MSG_DONTWAIT && limit_ns > 0) {
                if (r.mono_ns < busy_until) plat::yield_processor();
                limit_ns -= r.mono_ns - before;
                continue;
            }
            return {wait_state::timed_out};
        }
        r.wait = wait_state::ready;
        return r;
    }
}

echo_judgement client_run::judge(const received_datagram& r) {
    return core_.take({buf_, r.result, std::min(r.result, kTransferBufferSize),
                       same_endpoint(from_, connaddr_), r.kernel.stamp_ns, r.mono_ns});
}

// Counts and reports an echo as the core judged it.
uint8_t client_run::echo(int phase, int32_t index, const echo_judgement& v, int32_t size,
                         const received_datagram& r) {
    const double round_trip = double(v.rtt_ns) * kNanosecond;
    const uint8_t marks = v.marks;
    const int64_t seq = v.index;
    info_.iterpkts = static_cast<int32_t>(seq);
    // A duplicate keeps the time of the first answer.
    if (!(marks & REBOUND_ECHO_DUPLICATE) && in_record(seq)) info_.recvtime[seq] = round_trip;
    const int there = p_.want_stamps ? stamps_arrival_class(buf_, size).value_or(-1) : -1;
    events_.echo_received({phase, index, static_cast<int32_t>(seq), from_, size, round_trip,
                           v.kernel, marks, counters(), v.directions, r.kernel.traffic_class,
                           there});
    bump(info_.recvpkts);
    if (marks & REBOUND_ECHO_DUPLICATE)
        bump(info_.duppkts);
    else
        bump(info_.uniqpkts);
    if (marks & REBOUND_ECHO_LATE) bump(info_.latepkts);
    if (marks & REBOUND_ECHO_OUT_OF_ORDER) bump(info_.reorderpkts);
    return marks;
}

// The kernel's word that a probe found no one on the port (IP_RECVERR): counted and its
// queued report taken. Before any echo came it ends the run: nothing there can be measured.
bool client_run::unreachable_ends_run(const received_datagram& r) {
    if (r.result >= 0 || r.error != ECONNREFUSED) return false;
    bump(info_.unreachpkts);
    plat::clear_error_queue(sock_);
    return info_.uniqpkts == 0;
}

// A datagram that is no echo to match (the core's foreign reason): counted by kind and
// reported; false for an echo.
bool client_run::not_an_echo(int phase, int32_t index, int32_t size, const echo_judgement& v) {
    const auto reason = v.foreign;
    if (!reason) return false;
    if (*reason == rebound_foreign_reason::expired) {
        bump(info_.expiredpkts);
        bump(info_.latepkts);
    } else {
        bump(info_.foreignpkts);
    }
    events_.foreign_received({phase, index, from_, size, *reason});
    return true;
}

// Waits for an echo within one wait's limit (-t from now). In phase 1 the wait is for probe
// `index`: echoes of earlier probes are taken on the way (counted, late when they are) and the
// wait goes on within the same limit. Datagrams that are no echo of this run are counted and
// waited past, so they can neither end nor stretch a wait.
client_run::step_result client_run::take_echo(int phase, int32_t index) {
    const auto where = phase == 1 ? rebound_wait::for_echo : rebound_wait::drain;
    const int64_t deadline = plat::monotonic_ns() + timeout_ns_;
    int64_t limit_ns = timeout_ns_;
    uint8_t marks = 0;
    for (;; limit_ns = deadline - plat::monotonic_ns()) {
        const received_datagram r = receive(limit_ns);
        if (r.wait != wait_state::ready) return not_ready(r.wait, where, index);

        if (r.result <= 0) {
            // A failed receive is charged to the probe just sent (phase 1) or to what the
            // buffer held last.
            const probe_slot* sent = phase == 1 ? core_.find(index) : nullptr;
            const double elapsed = sent ? double(r.mono_ns - sent->mono_ns) * kNanosecond : 0.0;
            if (phase == 1) info_.iterpkts = index;
            events_.receive_failed({phase, index, static_cast<int32_t>(buffer_seq_), from_,
                                    r.result, r.error, elapsed, counters()});
            if (unreachable_ends_run(r)) return {next_step::end_run, rebound_end::early};
            return {next_step::no_echo};
        }
        const echo_judgement v = judge(r);
        buffer_seq_ = static_cast<uint32_t>(v.index);
        if (not_an_echo(phase, index, r.result, v)) continue;
        marks = echo(phase, index, v, r.result, r);
        if (phase == 2 || !core_.find(index) || core_.answered(index)) break;
    }
    return {next_step::go_on, rebound_end::normal, marks};
}

client_run::step_result client_run::iteration(int32_t i) {
    step_result o = send_probe(i);
    // A probe whose send failed has no echo to wait for.
    if (o.step == next_step::go_on && core_.find(i)) o = take_echo(1, i);
    const step_result handed = deliver();
    if (o.step == next_step::end_run) return o;
    if (handed.step == next_step::end_run) return handed;
    // The pause follows every probe, answered or not, so -i holds the rate against a silent
    // port too.
    if (!plat::pause_unless_stopped(p_.interval)) return {next_step::end_run, rebound_end::stopped};
    return {next_step::go_on};
}

// Waits for echoes still outstanding: one attempt per probe sent and not yet answered, ended
// by the first wait that times out. A duplicate does not use up its attempt (within the same
// limit), or it would leave a real echo unread and counted as lost. The attempt counter starts
// at recvpkts.
client_run::step_result client_run::drain() {
    const int32_t outstanding = sent_ok_ - info_.uniqpkts;
    const int64_t first = info_.recvpkts;
    for (int32_t k = 0; k < outstanding; ++k) {
        step_result o{next_step::go_on};
        do
            o = take_echo(2, clamp32(first + k));
        while (o.step == next_step::go_on && (o.marks & REBOUND_ECHO_DUPLICATE));
        const step_result handed = deliver();
        if (o.step == next_step::end_run) return o;
        if (handed.step == next_step::end_run) return handed;
        if (o.step == next_step::timed_out) break;
    }
    return {next_step::go_on};
}

// Takes every echo that arrives until `deadline` (or, at the end, until nothing is
// outstanding). Echoes carry their own probe's index on their lines.
client_run::step_result client_run::take_until(int64_t deadline, bool until_all_answered) {
    for (;;) {
        if (until_all_answered && sent_ok_ <= info_.uniqpkts) return {next_step::go_on};
        const received_datagram r = receive(deadline - plat::monotonic_ns(), true);
        if (r.wait == wait_state::timed_out) return {next_step::go_on};
        if (r.wait != wait_state::ready)
            return not_ready(r.wait, rebound_wait::for_echo, info_.iterpkts);
        if (r.result <= 0) {
            events_.receive_failed({1, info_.iterpkts, static_cast<int32_t>(buffer_seq_), from_,
                                    r.result, r.error, 0.0, counters()});
            if (unreachable_ends_run(r)) return {next_step::end_run, rebound_end::early};
            continue;
        }
        const echo_judgement v = judge(r);
        const auto seq = static_cast<uint32_t>(v.index);
        if (not_an_echo(1, static_cast<int32_t>(seq), r.result, v)) continue;
        buffer_seq_ = seq;
        echo(1, static_cast<int32_t>(seq), v, r.result, r);
    }
}

// Open loop on the monotonic clock: probe k at start + k·period. Between slots the run takes
// the echoes that come; a slot whose whole period passed before its send could start is
// skipped (counted), so a run that cannot keep up never sends a burst to catch up.
client_run::step_result client_run::scheduled() {
    plat::tight_timers();
    probe_schedule schedule(plat::monotonic_ns(), probe_seconds_ns(p_.period));
    int64_t last_send = plat::monotonic_ns();
    for (int32_t i = 0; i < p_.count && !duration_over(); ++i) {
        if (step_result o = take_until(schedule.due(), false); o.step == next_step::end_run)
            return o;
        const probe_schedule::claim slot = schedule.take(plat::monotonic_ns());
        info_.skippedslots = clamp32(int64_t(info_.skippedslots) + slot.skipped);
        slot_ns_ = slot.due_ns;
        step_result o = send_probe(i);
        slot_ns_ = -1;
        last_send = plat::monotonic_ns();
        // What the gap before this send gathered goes to the observers now, while the new
        // probe travels (its arrival is stamped by the kernel).
        const step_result handed = deliver();
        observer_.iteration_done(i + 1, p_.count);
        if (o.step == next_step::end_run) return o;
        if (handed.step == next_step::end_run) return handed;
    }
    // The last probes get their time limit too.
    const step_result o = take_until(last_send + timeout_ns_, true);
    const step_result handed = deliver();
    return o.step == next_step::end_run ? o : handed;
}

client_run::step_result client_run::deliver() {
    events_.deliver();
    if (observer_.wants_end()) return {next_step::end_run, rebound_end::early};
    return {next_step::go_on};
}

bool client_run::duration_over() const {
    return p_.duration > 0 &&
           double(plat::monotonic_ns() - start_mono_) * kNanosecond >= p_.duration;
}

rebound_end client_run::measure() {
    char port_text[6] = {};
    std::snprintf(port_text, sizeof port_text, "%d", p_.ipport);
    connaddr_ = responder_address(p_.ipaddr, port_text, static_cast<uint16_t>(p_.ipport));
    busy_wait_ns_ = probe_seconds_ns(p_.busy_wait);

    // A failed creation is not tested here: the first send waits on the invalid handle, which
    // fails and ends the run through its SOCKERR line.
    probe_socket_options so;
    so.family = connaddr_.family() != AF_INET ? AF_INET6 : AF_INET;
    so.kernel_stamps = p_.kernel_stamps;
    so.hear_errors = true;        // the socket is not connected (the wildcard address answers)
    so.read_traffic_class = true; // each echo's line shows the class it arrived with
    so.dscp = p_.dscp;
    so.ttl = p_.ttl;
    so.dont_fragment = p_.dont_fragment;
    so.receive_buffer = receive_buffer_bytes(p_);
    sock_ = probe_socket_open(so);
    if (p_.want_stamps) pkthdr_set(probe_, PKTHDR_WORD0, kProbeFlagWantStamps);
    start_stamp_ = get_timestamp();
    start_mono_ = plat::monotonic_ns();
    observer_.run_started({p_.ipaddr, port_text, connaddr_, start_stamp_, p_.count,
                           core_.capacity(), p_.want_stamps, p_.dscp, rebound_probes_bound(p_),
                           p_.period > 0});

    step_result o{next_step::go_on};
    {
        // Receives block in one call; a stop ends them through the socket.
        const plat::open_stop_signals stops(sock_);
        if (p_.period > 0) o = scheduled();
        for (int32_t i = 0; p_.period <= 0 && i < p_.count && !duration_over(); ++i) {
            o = iteration(i);
            observer_.iteration_done(i + 1, p_.count);
            if (o.step == next_step::end_run) break;
        }
        if (p_.period <= 0 && o.step != next_step::end_run && sent_ok_ > info_.uniqpkts)
            o = drain();
    }
    events_.deliver();

    double end_stamp = 0.0;
    if (o.step != next_step::end_run) {
        end_stamp = get_timestamp();
        info_.difftime = end_stamp - start_stamp_;
        o.end = rebound_end::normal;
    }
    if (sock_ >= 0) sock_close(sock_);
    observer_.run_ended({o.end, &info_, start_stamp_, end_stamp});
    return o.end;
}

} // namespace

// A lock-step run pauses `interval` after every probe and a scheduled one sends every `period`,
// so in `duration` neither sends more than duration / pace + 1 probes.
int64_t rebound_probes_bound(const rebound_params& p) {
    const int64_t count = std::max<int64_t>(p.count, 0);
    const double pace = p.period > 0 ? p.period : p.interval;
    if (!(p.duration > 0) || !(pace > 0)) return count;
    const double paced = std::ceil(p.duration / pace) + 1;
    return paced < double(count) ? int64_t(paced) : count;
}

size_t scheduled_late_window(double timeout, double period) {
    const double needed = period > 0 ? 2.0 * timeout / period : 0.0;
    if (!(needed > double(probe_window::kDefaultCapacity))) return probe_window::kDefaultCapacity;
    // Compared before the conversion, which is undefined for a value past the type's range:
    // a window too large for any memory stays the largest number, never a small one.
    constexpr size_t kMost = std::numeric_limits<size_t>::max();
    return needed < double(kMost) ? size_t(needed) : kMost;
}

std::string in_flight_problem(double timeout, double period) {
    if (scheduled_late_window(timeout, period) <= probe_window::kLargestCapacity) return {};
    return "is above " + std::to_string(probe_window::kLargestCapacity / 2) +
           ": too many probes would be in flight";
}

rebound_end rebound_run(const rebound_params& params, rebound_info* reboundinfo,
                        rebound_observer& observer) {
    std::memset(reboundinfo, 0, sizeof *reboundinfo);
    auto run =
        std::make_unique<client_run>(params, reboundinfo, observer); // 64 KiB buffer: off the stack
    return run->measure();
}

rebound_end rebound_connect(const char* ipaddr, int32_t ipport, double timeout, int32_t count,
                            int32_t sendsize, int32_t recvsize, rebound_info* reboundinfo,
                            rebound_observer* observer) {
    rebound_params p;
    p.ipaddr = ipaddr;
    p.ipport = ipport;
    p.timeout = timeout;
    p.count = count;
    p.sendsize = sendsize;
    p.recvsize = recvsize;
    line_printer stdout_lines(stdout);
    return rebound_run(p, reboundinfo, observer ? *observer : stdout_lines);
}
