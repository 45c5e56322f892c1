// IPv4 and IPv6 address ranges written as CIDR blocks ("10.0.0.0/8", "fd00::/8"), for the
// responder's list of sources it trusts with echoes larger than their requests.
#pragma once

#include "address/net_address.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct ipv4_range {
    uint32_t network = 0; // host byte order, host bits zero
    uint32_t mask = 0;    // host byte order
};

// "a.b.c.d/n" (n from 0 to 32) or a single address "a.b.c.d" (as /32). Empty when the text is
// not one, or when it sets bits below the prefix ("10.1.2.3/8" is refused rather than guessed).
std::optional<ipv4_range> parse_ipv4_range(std::string_view text);

// `address` in host byte order.
inline bool range_contains(const ipv4_range& range, uint32_t address) {
    return (address & range.mask) == range.network;
}

inline constexpr ipv4_range kLoopbackRange{0x7F000000u, 0xFF000000u};
inline constexpr ipv4_range kMulticastRange{0xE0000000u, 0xF0000000u}; // 224.0.0.0/4
inline constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;             // 255.255.255.255
inline constexpr const char* kLoopbackRangeText = "127.0.0.0/8";

// An IPv6 address's 16 bytes, most significant first (net_address::ipv6_octets).
using ipv6_octets = std::array<uint8_t, 16>;

struct ipv6_range {
    ipv6_octets network{}; // host bits zero
    int prefix = 0;        // 0..128
};

// "x::y/n" (n from 0 to 128) or a single address (as /128), refused as parse_ipv4_range does.
std::optional<ipv6_range> parse_ipv6_range(std::string_view text);
bool range_contains(const ipv6_range& range, const ipv6_octets& address);
// False for an address of any family but IPv6.
inline bool range_contains(const ipv6_range& range, const net_address& address) {
    return address.is_ipv6() && range_contains(range, address.ipv6_octets());
}

inline constexpr ipv6_range kLoopback6Range{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128};
inline constexpr const char* kLoopback6RangeText = "::1/128";
inline constexpr ipv6_range kMulticast6Range{{0xFF}, 8}; // ff00::/8

// A range of either family: an IPv6 one when the text holds a ':'.
struct ip_ranges {
    std::vector<ipv4_range> v4;
    std::vector<ipv6_range> v6;
};

// Why a range text was not taken.
enum class range_fault : uint8_t {
    none,
    not_a_range,        // no CIDR block of either family (or host bits set)
    holds_mapped_block,  // an IPv6 prefix shorter than 96 that holds ::ffff:0:0/96
};

// Adds the range of `text` to *out; nothing is added unless the result is range_fault::none.
// IPv4 peers are judged by their IPv4 address, never by an IPv6 range, so a range within the
// IPv4-mapped block (::ffff:a.b.c.d/n, n from 96 to 128) is taken as the IPv4 range it names
// (a.b.c.d/n-96). A shorter IPv6 prefix that holds the block would seem to name IPv4 peers and
// match none of them: it is refused, all but ::/0, which stands for every IPv6 source.
range_fault add_ip_range(std::string_view text, ip_ranges* out);
