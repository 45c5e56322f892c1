/*
 * Writes and reads the responder's two little-endian stamps and the arrival-class byte in an echo,
 * then judges the stamps it read against the client's round trip. stamps_carried returns the raw
 * values, stamps_judge decides whether they are usable, and stamps_split turns only usable stamps
 * into the dwell and the two one-way delays.
 */
#include "engine/responder_stamps.h"

#include "platform/clock.h"
#include "util/bytes.h"

namespace {

constexpr int kStampBytes = 8;

} // namespace

void stamps_write_received(void* echo, int64_t ns) {
    store_le(static_cast<unsigned char*>(echo) + kStampReceivedOffset, uint64_t(ns), kStampBytes);
}

void stamps_write_sent(void* echo, int64_t ns) {
    store_le(static_cast<unsigned char*>(echo) + kStampSentOffset, uint64_t(ns), kStampBytes);
}

// Byte 1 of the header: bits 8-15 of word 0, little-endian.
constexpr int kArrivalClassByte = 1;

void stamps_write_arrival_class(void* echo, int traffic_class) {
    auto* bytes = static_cast<unsigned char*>(echo);
    bytes[kArrivalClassByte] = static_cast<unsigned char>(traffic_class);
    pkthdr_add_flags(echo, kProbeFlagArrivalClass);
}

std::optional<int> stamps_arrival_class(const void* echo, int32_t size) {
    // An echo that is too short, or that lacks the flag, gives nothing, whatever byte 1 holds.
    if (size < kStampedEchoSize || !(pkthdr_get(echo, PKTHDR_WORD0) & kProbeFlagArrivalClass))
        return std::nullopt;
    return static_cast<const unsigned char*>(echo)[kArrivalClassByte];
}

std::optional<responder_stamps> stamps_carried(const void* echo, int32_t size) {
    if (size < kStampedEchoSize) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(echo);
    return responder_stamps{int64_t(load_le(bytes + kStampReceivedOffset, kStampBytes)),
                            int64_t(load_le(bytes + kStampSentOffset, kStampBytes))};
}

stamps_verdict stamps_judge(const std::optional<responder_stamps>& stamps, int64_t round_trip_ns) {
    // Both zero means the echo came back unchanged, which is no fault of the responder; one zero
    // beside a set stamp falls through to the next check as not_after_1970.
    if (!stamps || (stamps->received_ns == 0 && stamps->sent_ns == 0))
        return stamps_verdict::absent;
    const responder_stamps& s = *stamps;
    if (s.received_ns <= 0 || s.sent_ns <= 0) return stamps_verdict::not_after_1970;
    if (s.sent_ns < s.received_ns) return stamps_verdict::sent_before_received;
    // Both stamps are positive, so the difference cannot overflow.
    if (s.sent_ns - s.received_ns > round_trip_ns) return stamps_verdict::dwell_beyond_round_trip;
    return stamps_verdict::usable;
}

bool stamps_impossible(stamps_verdict verdict) {
    return verdict != stamps_verdict::usable && verdict != stamps_verdict::absent;
}

rebound_directions stamps_split(const std::optional<responder_stamps>& stamps,
                                int64_t send_wall_ns, int64_t round_trip_ns) {
    rebound_directions d;
    const stamps_verdict verdict = stamps_judge(stamps, round_trip_ns);
    d.impossible = stamps_impossible(verdict);
    if (verdict != stamps_verdict::usable) return d;
    constexpr double kNanosecond = 1.0 / plat::kNanosPerSecond;
    // Arrival is derived on the sender's wall clock: sent at 1000 ns with a 300 ns round trip,
    // stamps of 1100 and 1150 give a send_delay of 100 ns, a dwell of 50 ns and a receive_delay of
    // 150 ns, which add up to the round trip.
    const int64_t arrival_ns = send_wall_ns + round_trip_ns;
    d.valid = true;
    d.dwell = double(stamps->sent_ns - stamps->received_ns) * kNanosecond;
    d.send_delay = double(stamps->received_ns - send_wall_ns) * kNanosecond;
    d.receive_delay = double(arrival_ns - stamps->sent_ns) * kNanosecond;
    return d;
}
