#include "engine/address_range.h"

#include "platform/resolver.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

constexpr int kAddressBits = 32;
constexpr int kAddress6Bits = 128;
// The IPv4-mapped block ::ffff:0:0/96: an IPv4 address in its last four bytes.
constexpr int kMappedPrefix = kAddress6Bits - kAddressBits;
constexpr ipv6_range kMappedBlock{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0},
                                  kMappedPrefix};

uint32_t ipv4_mask(int prefix) {
    return prefix == 0 ? 0 : ~uint32_t{0} << (kAddressBits - prefix);
}

// The address before the '/' converted into *raw, and the prefix length after it (all `bits`
// without one); false when either is not written as it must be.
bool split_range(std::string_view text, int family, void* raw, int bits, int* prefix) {
    const size_t slash = text.find('/');
    const std::string address(text.substr(0, slash));
    if (plat::text_to_address(family, address.c_str(), raw) != 1) return false;
    *prefix = bits;
    if (slash == std::string_view::npos) return true;
    const std::string_view digits = text.substr(slash + 1);
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, *prefix);
    return !digits.empty() && error == std::errc{} && stop == end && *prefix >= 0 &&
           *prefix <= bits;
}

// The mask byte of byte `k` of an address under a prefix of `prefix` bits.
uint8_t mask_byte(int k, int prefix) {
    const int bits = std::clamp(prefix - 8 * k, 0, 8);
    return static_cast<uint8_t>(0xFF00u >> bits);
}

} // namespace

std::optional<ipv6_range> parse_ipv6_range(std::string_view text) {
    ipv6_range r;
    if (!split_range(text, AF_INET6, r.network.data(), kAddress6Bits, &r.prefix))
        return std::nullopt;
    for (size_t k = 0; k < r.network.size(); ++k)
        if ((r.network[k] & ~mask_byte(int(k), r.prefix)) != 0) return std::nullopt;
    return r;
}

bool range_contains(const ipv6_range& range, const ipv6_octets& address) {
    for (size_t k = 0; k < address.size(); ++k)
        if ((address[k] & mask_byte(int(k), range.prefix)) != range.network[k]) return false;
    return true;
}

range_fault add_ip_range(std::string_view text, ip_ranges* out) {
    if (text.find(':') == std::string_view::npos) {
        const auto r = parse_ipv4_range(text);
        if (!r) return range_fault::not_a_range;
        out->v4.push_back(*r);
        return range_fault::none;
    }
    const auto r = parse_ipv6_range(text);
    if (!r) return range_fault::not_a_range;
    if (r->prefix >= kMappedPrefix && range_contains(kMappedBlock, r->network)) {
        uint32_t network = 0;
        for (int k = 12; k < 16; ++k)
            network = network << 8 | r->network[size_t(k)];
        const uint32_t mask = ipv4_mask(r->prefix - kMappedPrefix);
        out->v4.push_back({network, mask}); // host bits zero, as parse_ipv6_range checked
        return range_fault::none;
    }
    if (r->prefix > 0 && r->prefix < kMappedPrefix && range_contains(*r, kMappedBlock.network))
        return range_fault::holds_mapped_block;
    out->v6.push_back(*r);
    return range_fault::none;
}

std::optional<ipv4_range> parse_ipv4_range(std::string_view text) {
    std::array<uint8_t, kAddressBits / 8> raw{}; // most significant byte first
    int prefix = 0;
    if (!split_range(text, AF_INET, raw.data(), kAddressBits, &prefix)) return std::nullopt;
    const uint32_t mask = ipv4_mask(prefix);
    uint32_t network = 0;
    for (uint8_t byte : raw)
        network = network << 8 | byte;
    if ((network & ~mask) != 0) return std::nullopt;
    return ipv4_range{network, mask};
}
