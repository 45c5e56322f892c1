/*
 * Counts the responder's outcomes per receive loop in cache-line-aligned slots of relaxed atomics,
 * and sums them into responder_counts on demand. Each observer callback bumps one counter in its
 * loop's slot. sum() adds all the slots and derives received from the outcome counters rather than
 * storing it, and describe_counts formats the result as one line.
 */
#include "engine/responder_tally.h"

#include <numeric>

uint64_t responder_counts::refused_total() const {
    return std::accumulate(refused.begin(), refused.end(), uint64_t{0});
}

std::string describe_counts(const responder_counts& c) {
    std::string reasons;
    // Starts at 1 because refusal kind 0 (none) is never counted, so it is left out of the list.
    for (int r = 1; r < kEchoRefusalKinds; ++r) {
        if (!reasons.empty()) reasons += ' ';
        reasons += echo_refusal_name(static_cast<echo_refusal>(r));
        reasons += '=' + std::to_string(c.refused[size_t(r)]);
    }
    return "received=" + std::to_string(c.received) + " echoed=" + std::to_string(c.echoed) +
           " send_failed=" + std::to_string(c.send_failed) +
           " refused=" + std::to_string(c.refused_total()) + " (" + reasons + ")" +
           " rate_limited=" + std::to_string(c.rate_limited) +
           " kernel_dropped=" + std::to_string(c.kernel_dropped);
}

// A loop count of zero or less still gets one slot.
responder_tally::responder_tally(int loops)
    : slots_(std::make_unique<slot[]>(size_t(loops > 0 ? loops : 1))),
      loops_(loops > 0 ? loops : 1) {}

void responder_tally::bump(int loop, int which, uint64_t by) {
    auto& n = slots_[size_t(loop)].counts[size_t(which)];
    // Uses a load followed by a store rather than fetch_add, which holds only because a single
    // loop writes each slot; readers see the old or the new total, never a torn one.
    n.store(n.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

void responder_tally::datagram_received(const responder_datagram& e) {
    // A datagram that is echoed ends in echo_sent; an empty one ends here; a negative size is a
    // failed receive, no datagram.
    if (e.size == 0) bump(e.loop, refused_first + static_cast<int>(echo_refusal::empty));
}

void responder_tally::echo_sent(const responder_echo_sent& e) {
    bump(e.loop, e.sent > 0 ? echoed : send_failed);
}

void responder_tally::datagram_refused(const responder_refused& e) {
    bump(e.loop, refused_first + static_cast<int>(e.reason));
}

void responder_tally::datagram_rate_limited(const responder_rate_limited& e) {
    bump(e.loop, rate_limited);
}

void responder_tally::kernel_dropped(const responder_kernel_dropped& e) {
    bump(e.loop, kernel_drops, e.count);
}

responder_counts responder_tally::sum() const {
    std::array<uint64_t, kCounters> total{};
    for (int l = 0; l < loops_; ++l)
        for (int k = 0; k < kCounters; ++k)
            total[size_t(k)] += slots_[size_t(l)].counts[size_t(k)].load(std::memory_order_relaxed);
    responder_counts c;
    c.echoed = total[echoed];
    c.send_failed = total[send_failed];
    c.rate_limited = total[rate_limited];
    c.kernel_dropped = total[kernel_drops];
    for (int r = 0; r < kEchoRefusalKinds; ++r)
        c.refused[size_t(r)] = total[size_t(refused_first + r)];
    // Kernel drops are left out of received, because those datagrams never reached a receive call.
    c.received = c.echoed + c.send_failed + c.rate_limited + c.refused_total();
    return c;
}
