#include "engine/probe_core.h"

#include "engine/probe_header.h"
#include "engine/responder_stamps.h"
#include "net/options.h"
#include "net/socket.h"
#include "platform/clock.h"
#include "platform/socket_api.h"
#include "util/dscp_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

int64_t probe_seconds_ns(double seconds) {
    constexpr double kLongest = 86400.0 * 365;
    if (!(seconds > 0)) return 0;
    return int64_t(std::llround(std::min(seconds, kLongest) * plat::kNanosPerSecond));
}

int64_t probe_index_of(uint32_t seq, int carried_bytes, int64_t newest) {
    const int bytes = std::clamp(carried_bytes, 0, kSeqBytes);
    const uint32_t mask = bytes == kSeqBytes ? std::numeric_limits<uint32_t>::max()
                          : bytes == 0       ? 0
                                             : (uint32_t{1} << (8 * bytes)) - 1;
    const uint32_t back = (static_cast<uint32_t>(newest) - seq) & mask;
    return newest - int64_t(back);
}

probe_core::probe_core(const probe_rules& rules) : rules_(rules), window_(rules.late_window) {}

probe_slot& probe_core::open(int64_t index) {
    newest_ = std::max(newest_, index);
    return window_.open(index);
}

void probe_core::sent(int64_t index, bool ok) {
    probe_slot* s = window_.find(index);
    if (!s) return;
    if (ok) {
        s->state |= kProbeSent;
        newest_sent_ = std::max(newest_sent_, index);
    } else {
        s->index = -1; // never sent: no wait, no echo to match, never lost
    }
}

const probe_slot* probe_core::find(int64_t index) const {
    const probe_slot* s = window_.find(index);
    return s && (s->state & kProbeSent) ? s : nullptr;
}

bool probe_core::answered(int64_t index) const {
    const probe_slot* s = find(index);
    return s && (s->state & kProbeAnswered);
}

int64_t probe_core::index_of(uint32_t seq, int32_t size) const {
    return probe_index_of(seq, std::min(size, rules_.probe_size) - kSeqOffset, newest_);
}

echo_judgement probe_core::take(const echo_reading& r) {
    echo_judgement v;
    // The header as far as it came; index_of reads only the bytes the probe carried. Every
    // datagram gets its index, which the client's lines show for what the buffer held last.
    unsigned char header[PKTHDR_SIZE] = {};
    std::memcpy(header, r.data, size_t(std::clamp(r.held, 0, PKTHDR_SIZE)));
    v.index = index_of(pkthdr_get(header, PKTHDR_SEQ), r.size);
    if (!r.from_peer) {
        v.foreign = rebound_foreign_reason::other_source;
        return v;
    }
    // An echo as long as its probe is whole, even when that is shorter than the header.
    if (r.size < std::min(PKTHDR_SIZE, std::max(rules_.probe_size, 1))) {
        v.foreign = rebound_foreign_reason::too_short;
        return v;
    }
    probe_slot* slot = window_.find(v.index);
    if (window_.expired(v.index) || (slot && (slot->state & kProbeLost))) {
        v.foreign = rebound_foreign_reason::expired;
        return v;
    }
    if (!slot || !(slot->state & kProbeSent)) {
        v.foreign = rebound_foreign_reason::never_sent;
        return v;
    }
    // The kernel's stamp leaves out the wake-up of the reading thread; a wall clock that
    // stepped between the two readings makes it useless, and the monotonic pair stands in.
    v.rtt_ns = r.stamp_ns ? r.stamp_ns - slot->wall_ns : -1;
    v.kernel = v.rtt_ns >= 0;
    if (!v.kernel) v.rtt_ns = r.mono_ns - slot->mono_ns;
    if (rules_.want_stamps)
        v.directions =
            stamps_split(stamps_carried(r.data, std::min(r.size, r.held)), slot->wall_ns, v.rtt_ns);

    if (slot->state & kProbeAnswered) v.marks |= REBOUND_ECHO_DUPLICATE;
    // Late is a fact of the echo itself: it came more than the time limit after its own
    // probe's send, whichever wait took it.
    if (v.rtt_ns > rules_.time_limit_ns) v.marks |= REBOUND_ECHO_LATE;
    if (v.index < highest_) v.marks |= REBOUND_ECHO_OUT_OF_ORDER;
    slot->state |= kProbeAnswered;
    highest_ = std::max(highest_, v.index);
    return v;
}

int64_t probe_core::next_expiry() const {
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    if (rules_.late_window_ns <= 0) return kNever;
    for (int64_t i = oldest_open_; i <= newest_sent_; ++i) {
        const probe_slot* s = window_.find(i);
        if (s && (s->state & kProbeSent)) return s->mono_ns + rules_.late_window_ns;
    }
    return kNever;
}

int32_t probe_socket_open(const probe_socket_options& o) {
    const bool v6 = o.family == AF_INET6;
    const int32_t sock = udp_create(o.family);
    if (sock < 0) return sock;
    if (o.nonblocking) plat::set_nonblocking(sock, true);
    // Where the kernel gives no stamps, echoes are timed by the monotonic reading instead.
    if (o.kernel_stamps) udp_setopt(sock, SOCKOPT_TIMESTAMPNS, 1);
    if (o.hear_errors) {
        // A port with no one on it answers with ICMP, which an unconnected socket hears only so.
        udp_setopt(sock, v6 ? SOCKOPT_RECVERR6 : SOCKOPT_RECVERR, 1);
        // Echoes the kernel drops from a full receive buffer are this host's loss, not the path's.
        udp_setopt(sock, SOCKOPT_RXQ_OVFL, 1);
    }
    // Each option is one of a pair, the IPv4 or the IPv6 one by the socket's family.
    if (o.read_traffic_class) udp_setopt(sock, v6 ? SOCKOPT_RECVTCLASS : SOCKOPT_RECVTOS, 1);
    if (o.dscp >= 0) udp_setopt(sock, v6 ? SOCKOPT_TCLASS : SOCKOPT_TOS, o.dscp << kDscpShift);
    if (o.ttl > 0) udp_setopt(sock, v6 ? SOCKOPT_HOPLIMIT : SOCKOPT_TTL, o.ttl);
    if (o.dont_fragment)
        udp_setopt(sock, v6 ? SOCKOPT_MTU_DISCOVER6 : SOCKOPT_MTU_DISCOVER, SOCKOPT_DONT_FRAGMENT);
    if (o.receive_buffer > 0)
        plat::grow_receive_buffer(sock, o.receive_buffer); // smaller still measures
    return sock;
}
