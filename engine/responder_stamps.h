// The responder's time stamps in an echo, given when the probe asks for them
// (kProbeFlagWantStamps in header word 0). They follow the 16-byte header:
//
//   bytes 16-23  when the responder received the probe: the kernel's receive stamp where
//                there is one, else the clock read when the datagram was taken
//   bytes 24-31  when the responder sent the echo: read right before the send call
//
// Each is a signed 64-bit little-endian count of nanoseconds since 1970 on the responder's
// wall clock (CLOCK_REALTIME). An echo of fewer than kStampedEchoSize bytes carries none.
// With them, a responder that read the traffic class the probe arrived with (the IPv4
// type-of-service byte or the IPv6 traffic class, DSCP and ECN) puts it in byte 1 of the header
// (bits 8-15 of word 0) and sets kProbeFlagArrivalClass, so the client learns what the path
// did to its marking on the way there.
#pragma once

#include "engine/probe_header.h"
#include "engine/run_observer.h"

#include <cstdint>
#include <optional>

inline constexpr int kStampReceivedOffset = PKTHDR_SIZE;
inline constexpr int kStampSentOffset = PKTHDR_SIZE + 8;
inline constexpr int kStampedEchoSize = PKTHDR_SIZE + 16;

struct responder_stamps {
    int64_t received_ns;
    int64_t sent_ns;
};

void stamps_write_received(void* echo, int64_t ns);
void stamps_write_sent(void* echo, int64_t ns);

// The stamps an echo of `size` bytes carries, as they are; nothing when it is too short to
// hold them. Whether they can be used is stamps_judge's word.
std::optional<responder_stamps> stamps_carried(const void* echo, int32_t size);

// What an echo's stamps are worth against the round trip its probe took.
enum class stamps_verdict {
    usable,
    // None were given: too short an echo, or zeros where they go (an echo service that returns
    // the probe as it came, an older reboundsrv). No fault of the responder.
    absent,
    // Stamps no responder can have taken, never used: a stamp at or before 1970 (beside one
    // that is not zero), an echo sent before its probe arrived (a negative dwell), or a dwell
    // longer than the whole round trip (the network's part would be negative).
    not_after_1970,
    sent_before_received,
    dwell_beyond_round_trip,
};

// The one rule for the stamps both the client and the exporter's prober apply. A dwell equal
// to the round trip is usable: both are read to the nanosecond, and on one host the network's
// part of a round trip can round to nothing.
stamps_verdict stamps_judge(const std::optional<responder_stamps>& stamps, int64_t round_trip_ns);

// The verdicts that say the responder gave stamps that cannot be true.
bool stamps_impossible(stamps_verdict verdict);

// The round trip of a probe sent at `send_wall_ns` (wall clock) that took `round_trip_ns`,
// split by the stamps its echo carries. Valid only for usable stamps; stamps that cannot be
// true come back as not valid with `impossible` set, so that no distribution takes them.
rebound_directions stamps_split(const std::optional<responder_stamps>& stamps,
                                int64_t send_wall_ns, int64_t round_trip_ns);

// The traffic class byte (0..255) into the echo's header, with its flag.
void stamps_write_arrival_class(void* echo, int traffic_class);
// The traffic class the responder read, from an echo of `size` bytes; nothing when it gave none.
std::optional<int> stamps_arrival_class(const void* echo, int32_t size);
