#include "engine/target_prober.h"

#include "engine/probe_header.h"
#include "engine/responder_stamps.h"
#include "net/socket.h"
#include "platform/clock.h"
#include "platform/socket_api.h"
#include "platform/socket_errors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

using plat::kNanosPerSecond;
constexpr double kNanosecond = 1.0 / kNanosPerSecond;
constexpr double kLongestWait = 5.0;
constexpr double kWaitPeriods = 5.0;
// A probe's late window, in waits: an echo that arrives after its wait ended, within the
// window, still answers its probe and counts late; a probe unanswered by then is lost.
constexpr double kWindowWaits = 2.0;
static_assert(kEchoHeadBytes == kStampedEchoSize);

} // namespace

double default_echo_wait(double period) {
    return std::min(kLongestWait, period * kWaitPeriods);
}

double target_echo_wait(const probe_target& target) {
    return target.echo_wait > 0 ? target.echo_wait : default_echo_wait(target.period);
}

namespace {

int64_t period_ns_of(const probe_target& t) {
    return std::max<int64_t>(probe_seconds_ns(t.period), 1);
}

int64_t wait_ns_of(const probe_target& t) {
    return probe_seconds_ns(target_echo_wait(t));
}

} // namespace

size_t target_window_slots(const probe_target& target) {
    // In double, and compared before the conversion: a wait of many periods asks for the
    // largest window, never for one that wrapped around.
    const double needed =
        kWindowWaits * double(wait_ns_of(target)) / double(period_ns_of(target)) + 2;
    return needed < double(probe_window::kLargestCapacity) ? size_t(needed)
                                                           : probe_window::kLargestCapacity;
}

size_t target_probing_bytes(const probe_target& target) {
    return probe_window::bytes_for(target_window_slots(target)) +
           size_t(std::clamp(target.probe_size, PKTHDR_SIZE, kTransferBufferSize));
}

target_prober::target_prober(uint64_t id, const probe_target& target, int64_t first_due_ns)
    : id_(id), target_(target),
      core_(probe_rules{wait_ns_of(target), int64_t(kWindowWaits * double(wait_ns_of(target))),
                        target_window_slots(target),
                        std::clamp(target.probe_size, PKTHDR_SIZE, kTransferBufferSize), true}),
      schedule_(first_due_ns, period_ns_of(target)) {
    target_.probe_size = core_.rules().probe_size;
    probe_.assign(size_t(target_.probe_size), 0);
    probe_socket_options o;
    o.family = target_.address.family();
    o.nonblocking = true;
    o.dscp = target_.dscp;
    const int32_t sock = probe_socket_open(o);
    if (sock < 0) {
        error_ = "cannot open a socket: " + plat::error_text(plat::last_socket_error());
        return;
    }
    sock_ = sock;
    if (plat::connect(sock_, target_.address.record(), target_.address.length()) != 0) {
        error_ = "cannot aim at the target: " + plat::error_text(plat::last_socket_error());
        return;
    }
    pkthdr_set(probe_.data(), PKTHDR_WORD0, kProbeFlagWantStamps);
    pkthdr_set(probe_.data(), PKTHDR_SENDSIZE, static_cast<uint32_t>(target_.probe_size));
    pkthdr_set(probe_.data(), PKTHDR_RECVSIZE, static_cast<uint32_t>(target_.echo_size));
}

target_prober::~target_prober() {
    if (sock_ >= 0) plat::closesocket(sock_);
}

int64_t target_prober::next_deadline() const {
    return std::min(schedule_.due(), core_.next_expiry());
}

void target_prober::on_deadline(int64_t now_ns, probe_events& events) {
    core_.expire(now_ns, [&](int64_t) { events.probe_lost(id_); });
    if (now_ns < schedule_.due()) return;
    const probe_schedule::claim slot = schedule_.take(now_ns);
    if (slot.skipped > 0) events.slots_skipped(id_, slot.skipped);
    send_probe(slot.due_ns, events);
}

void target_prober::send_probe(int64_t due_ns, probe_events& events) {
    if (sock_ < 0 || !error_.empty()) return;
    const int64_t index = next_index_;
    pkthdr_set(probe_.data(), PKTHDR_SEQ, static_cast<uint32_t>(index));
    probe_slot& slot = core_.open(index);
    // Read right at the call: the round trip starts here.
    slot.mono_ns = plat::monotonic_ns();
    slot.wall_ns = plat::wall_ns();
    const int64_t sent_mono = slot.mono_ns;
    int sent = plat::send(sock_, probe_.data(), target_.probe_size, MSG_DONTWAIT);
    // An earlier probe's port-unreachable answer shows up here as well: it says nothing of
    // this probe, which is sent again once.
    int error = sent < 0 ? errno : 0;
    if (sent < 0 && error == ECONNREFUSED) {
        sent = plat::send(sock_, probe_.data(), target_.probe_size, MSG_DONTWAIT);
        error = sent < 0 ? errno : 0;
    }
    core_.sent(index, sent >= 0);
    if (sent < 0) {
        events.send_failed(id_, error);
        return;
    }
    ++next_index_;
    events.probe_sent(id_, double(sent_mono - due_ns) * kNanosecond);
}

void target_prober::on_readable(probe_events& events) {
    if (sock_ < 0) return;
    for (;;) {
        plat::receive_readings kernel;
        // MSG_TRUNC: the echo's whole length, of which only the head is read.
        const int n = plat::recvfrom_stamped(sock_, echo_, kEchoHeadBytes, MSG_DONTWAIT | MSG_TRUNC,
                                             nullptr, nullptr, &kernel);
        const int64_t mono = plat::monotonic_ns();
        if (n < 0) {
            // A port with no one on it: the probe stays unanswered; other errors likewise.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno != ECONNREFUSED && errno != EINTR) return;
            continue;
        }
        // The socket is connected: whatever arrives comes from the target.
        take_echo({echo_, n, std::min(n, kEchoHeadBytes), true, kernel.stamp_ns, mono}, events);
    }
}

void target_prober::take_echo(const echo_reading& r, probe_events& events) {
    const echo_judgement v = core_.take(r);
    if (v.expired()) events.echo_late(id_);
    if (v.foreign) return; // no echo of ours (the exporter counts none of these)
    if (v.duplicate())
        events.echo_duplicate(id_);
    else
        events.echo_answered(id_, double(v.rtt_ns) * kNanosecond, v.directions);
    if (v.late()) events.echo_late(id_);
}
