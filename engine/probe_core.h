// The probing rules the client (round_trip_client) and the exporter's prober (target_prober)
// share, free of sockets so that they can be checked case by case: which probe an echo
// answers, how it counts (answered, late, duplicate, out of order, or no echo of this run and
// why), its round trip and the parts the responder's stamps give, when an unanswered probe is
// lost, and the fixed schedule of a paced run. The drivers keep only their waits and I/O, and
// both open their probe socket through probe_socket_open.
//
// The late rule, one for both outputs: an echo is late when its round trip exceeds the time
// limit. A late echo still answers its probe (received, its round trip counted, not lost). A
// probe is lost only when it leaves its late window unanswered: the ring of the latest probes
// (probe_window) and, where a time is given, `late_window_ns` after its send. An echo that
// comes after that is counted late (past the late window) and matched to nothing: its probe
// stays lost.
#pragma once

#include "engine/probe_window.h"
#include "engine/run_observer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

// Seconds as nanoseconds, rounded to the nearest; a time beyond a year counts as a year, which
// keeps the conversion defined for any setting.
int64_t probe_seconds_ns(double seconds);

// The probe with the highest index not above `newest` whose sequence number ends in the
// `carried` bytes (0..4) of `seq`: a probe of 8 bytes or more carries its whole number, a
// shorter one only its low bytes (none at 4 bytes or less), and its echo then belongs to the
// latest probe whose number ends so. The header holds 32 bits; the index counts on past them.
// Negative when no probe sent so far can carry it.
int64_t probe_index_of(uint32_t seq, int carried_bytes, int64_t newest);

struct probe_rules {
    int64_t time_limit_ns = 0;  // an echo slower than this is late
    int64_t late_window_ns = 0; // a probe unanswered this long after its send is lost; 0: none
    size_t late_window = probe_window::kDefaultCapacity; // probes the ring holds
    int32_t probe_size = 64;    // bytes each probe carries (short probes: see probe_index_of)
    bool want_stamps = false;   // the probes ask for the responder's stamps
};

// One datagram that came back, as the driver read it.
struct echo_reading {
    const unsigned char* data = nullptr;
    int32_t size = 0;           // its whole length
    int32_t held = 0;           // the bytes of it at `data`
    bool from_peer = true;      // sent by the address the probes go to
    int64_t stamp_ns = 0;       // the kernel's wall-clock arrival stamp; 0: none
    int64_t mono_ns = 0;        // the monotonic clock read right after the receive call
};

// What the core made of one datagram.
struct echo_judgement {
    // Set when the datagram is no echo to match; nothing else below is then valid.
    std::optional<rebound_foreign_reason> foreign;
    int64_t index = -1; // the probe its sequence number names (sent or not)
    uint8_t marks = 0;  // REBOUND_ECHO_DUPLICATE, _LATE, _OUT_OF_ORDER
    int64_t rtt_ns = 0;
    bool kernel = false; // the round trip is timed by the kernel's arrival stamp
    rebound_directions directions{};

    bool duplicate() const { return marks & REBOUND_ECHO_DUPLICATE; }
    bool late() const { return marks & REBOUND_ECHO_LATE; }
    // Counted late as well: an echo past its probe's late window.
    bool expired() const { return foreign == rebound_foreign_reason::expired; }
};

class probe_core {
  public:
    explicit probe_core(const probe_rules& rules);

    const probe_rules& rules() const { return rules_; }
    size_t capacity() const { return window_.capacity(); }

    // The slot of probe `index`, about to be sent: the driver reads its clocks into the
    // slot's wall_ns and mono_ns right at the send call, then reports the result.
    probe_slot& open(int64_t index);
    // The send of probe `index` went out (ok) or failed: a failed probe has no wait, can get
    // no echo and is never lost.
    void sent(int64_t index, bool ok);
    // Whether probe `index` was sent and the ring still holds it, and its slot.
    const probe_slot* find(int64_t index) const;
    bool answered(int64_t index) const;
    int64_t newest() const { return newest_; }

    // The probe index of an echo of `size` bytes whose header says `seq`.
    int64_t index_of(uint32_t seq, int32_t size) const;
    // Classifies one datagram and, for an echo, records its probe answered.
    echo_judgement take(const echo_reading& r);

    // When the oldest unanswered probe's late window ends; INT64_MAX when there is none or
    // the rules keep no time.
    int64_t next_expiry() const;
    // Ends the late windows that are over by `now_ns`, or that the next probe's slot would end:
    // on_lost(index) for each probe that leaves its window unanswered, oldest first. Only for
    // rules with a late_window_ns; called before each send.
    template <class OnLost> void expire(int64_t now_ns, OnLost&& on_lost) {
        if (rules_.late_window_ns <= 0) return;
        for (; oldest_open_ <= newest_sent_; ++oldest_open_) {
            probe_slot* s = window_.find(oldest_open_);
            if (!s || !(s->state & kProbeSent)) continue; // never sent
            // A probe the next one would push out of the ring leaves its window now.
            const bool ring_full = oldest_open_ <= newest_sent_ + 1 - int64_t(capacity());
            if (now_ns < s->mono_ns + rules_.late_window_ns && !ring_full) break;
            if (!(s->state & kProbeAnswered)) {
                s->state |= kProbeLost;
                on_lost(oldest_open_);
            }
        }
    }

  private:
    probe_rules rules_;
    probe_window window_;
    int64_t newest_ = -1;      // the latest probe opened
    int64_t newest_sent_ = -1; // the latest probe sent
    int64_t highest_ = -1;     // the highest index answered so far
    int64_t oldest_open_ = 0;  // the first probe whose late window may still run
};

// The fixed schedule of a paced run: slot k is due at first + k·period on the monotonic
// clock. A slot whose whole period passed before its send could start is skipped and counted,
// never caught up in a burst.
class probe_schedule {
  public:
    probe_schedule(int64_t first_ns, int64_t period_ns)
        : first_ns_(first_ns), period_ns_(std::max<int64_t>(period_ns, 1)) {}
    int64_t period_ns() const { return period_ns_; }
    // When the next slot is due.
    int64_t due() const { return first_ns_ + slot_ * period_ns_; }
    // The slot a send at `now_ns` keeps, with the slots skipped before it; the caller sends at
    // once (only when now_ns >= due()).
    struct claim {
        int64_t due_ns;
        int64_t skipped;
    };
    claim take(int64_t now_ns) {
        const int64_t missed = now_ns > due() ? (now_ns - due()) / period_ns_ : 0;
        slot_ += missed;
        const claim c{due(), missed};
        ++slot_;
        return c;
    }

  private:
    int64_t first_ns_;
    int64_t period_ns_;
    int64_t slot_ = 0;
};

// How the probe socket is opened: its family, its marking and what it reports.
struct probe_socket_options {
    int family = 0;                // AF_INET or AF_INET6
    bool kernel_stamps = true;     // arrival stamps; without them arrivals take the clock
    bool nonblocking = false;      // every call returns at once (the exporter's one thread)
    // Errors queued to be read (a port with no one on it heard of on an unconnected socket;
    // the driver then takes the queued reports), and the count of echoes the receive buffer
    // dropped.
    bool hear_errors = false;
    bool read_traffic_class = false; // each echo tells the traffic class it arrived with
    int dscp = -1;                 // 0..63; -1 leaves the system's default
    int ttl = 0;                   // TTL or hop limit 1..255; 0 leaves the default
    bool dont_fragment = false;    // too large a probe fails its send, never fragmented
    int receive_buffer = 0;        // bytes asked for the receive buffer; 0 leaves the default
};

// The one opener of both drivers' probe sockets: a UDP socket of the family with the marking
// and readings asked for (options the system refuses leave its default). Negative on failure
// (the socket library's result convention).
int32_t probe_socket_open(const probe_socket_options& o);
