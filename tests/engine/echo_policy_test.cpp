// The responder's decisions without sockets: trusted ranges, the per-datagram plan (refusals,
// echo sizes, the bytes an echo carries) and the per-source rate.
#include "engine/echo_policy.h"
#include "engine/probe_header.h"
#include "engine/rate_limiter.h"
#include "tests/support/udp_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

TEST(AddressRange, ParsesCidrBlocksAndRefusesWhatItWouldHaveToGuess) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t network, mask;
    };
    const Case cases[] = {
        {"10.0.0.0/8", true, 0x0A000000, 0xFF000000},
        {"192.168.1.7", true, 0xC0A80107, 0xFFFFFFFF},
        {"192.168.1.7/32", true, 0xC0A80107, 0xFFFFFFFF},
        {"0.0.0.0/0", true, 0, 0},
        {"10.1.2.3/8", false, 0, 0}, // host bits set
        {"10.0.0.0/33", false, 0, 0},
        {"10.0.0.0/-1", false, 0, 0},
        {"10.0.0.0/", false, 0, 0},
        {"10.0.0.0/8x", false, 0, 0},
        {"10.0.0/8", false, 0, 0},
        {"256.0.0.0/8", false, 0, 0},
        {" 10.0.0.0/8", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = parse_ipv4_range(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(r->network, c.network) << c.text;
        EXPECT_EQ(r->mask, c.mask) << c.text;
    }
    EXPECT_TRUE(range_contains(kLoopbackRange, 0x7F123456));
    EXPECT_FALSE(range_contains(kLoopbackRange, 0x80000001));
}

sockaddr_in source(const char* ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// An address literal of either family, port 0.
net_address address_of(const char* text) {
    sockaddr_in v4{};
    if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return v4;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &v6.sin6_addr), 1) << text;
    return v6;
}

// An IPv4 destination in host byte order, unset for 0 (unknown).
net_address ipv4_destination(uint32_t host_order) {
    return host_order ? net_address::from_ipv4(host_order, 0) : net_address{};
}

constexpr int kPort = 33333;

TEST(EchoPlan, RefusalsEchoSizesAndCopiedBytes) {
    echo_policy bound; // bound to 127.0.0.1:33333, default trust and cap
    bound.own_port = kPort;
    bound.own_address = address_of("127.0.0.1");
    echo_policy every = bound; // bound to every address: the datagram's destination counts
    every.own_address = {};
    echo_policy capped = bound;
    capped.max_echo = 100;
    echo_policy on_subnet = every; // on 10.99.0.0/24 as well
    on_subnet.subnet_broadcasts = {0x0A6300FF};

    struct Case {
        const char* what;
        const echo_policy& policy;
        const char* ip;
        int port;
        uint32_t destination;
        size_t size; // request bytes (a probe asking `asked`)
        uint32_t asked;
        echo_verdict verdict;
        echo_refusal refusal;
        int32_t echo, copied;
    };
    using V = echo_verdict;
    using R = echo_refusal;
    const Case cases[] = {
        {"as asked", bound, "127.0.0.1", 40000, 0, 100, 1000, V::echo, R::none, 1000, 100},
        {"cut", bound, "127.0.0.1", 40000, 0, 1000, 100, V::echo, R::none, 100, 100},
        {"at least a header", bound, "127.0.0.1", 40000, 0, 64, 3, V::echo, R::none, 16, 16},
        {"negative ask", bound, "127.0.0.1", 40000, 0, 64, 0xFFFFFFFF, V::echo, R::none, 16, 16},
        {"largest payload", bound, "127.0.0.1", 40000, 0, 64, 70000, V::echo, R::none, 65507, 64},
        {"capped", capped, "127.0.0.1", 40000, 0, 64, 1000, V::echo, R::none, 100, 64},
        {"untrusted: no more than sent", bound, "10.0.0.1", 40000, 0, 16, 65507, V::echo, R::none,
         16, 16},
        {"untrusted: short request", bound, "10.0.0.1", 40000, 0, 4, 0, V::echo, R::none, 4, 4},
        {"empty", bound, "127.0.0.1", 40000, 0, 0, 0, V::empty, R::empty, 0, 0},
        {"own address", bound, "127.0.0.1", kPort, 0, 64, 64, V::refused, R::own_address, 0, 0},
        {"own port elsewhere", bound, "127.0.0.9", kPort, 0, 64, 64, V::refused, R::own_port, 0, 0},
        {"own address, any bound", every, "127.0.0.2", kPort, 0x7F000002, 64, 64, V::refused,
         R::own_address, 0, 0},
        {"own port, any bound", every, "127.0.0.1", kPort, 0x7F000002, 64, 64, V::refused,
         R::own_port, 0, 0},
        {"empty but refused", bound, "127.0.0.1", 53, 0, 0, 0, V::refused, R::low_port, 0, 0},
        {"port 0", bound, "127.0.0.1", 0, 0, 64, 64, V::refused, R::low_port, 0, 0},
        {"port 1023", bound, "127.0.0.1", 1023, 0, 64, 64, V::refused, R::low_port, 0, 0},
        {"port 1024", bound, "127.0.0.1", 1024, 0, 64, 64, V::echo, R::none, 64, 64},
        {"broadcast", bound, "255.255.255.255", 40000, 0, 64, 64, V::refused, R::broadcast, 0, 0},
        {"multicast low", bound, "224.0.0.0", 40000, 0, 64, 64, V::refused, R::multicast, 0, 0},
        {"multicast high", bound, "239.255.255.255", 40000, 0, 64, 64, V::refused, R::multicast, 0,
         0},
        {"above multicast", bound, "240.0.0.1", 40000, 0, 64, 64, V::refused, R::reserved, 0, 0},
        {"this network", bound, "0.0.0.0", 40000, 0, 64, 64, V::refused, R::reserved, 0, 0},
        {"this network's last", bound, "0.255.255.255", 40000, 0, 64, 64, V::refused,
         R::reserved, 0, 0},
        {"subnet broadcast", on_subnet, "10.99.0.255", 40000, 0x0A630001, 64, 64, V::refused,
         R::broadcast, 0, 0},
        {"next to it", on_subnet, "10.99.0.254", 40000, 0x0A630001, 64, 64, V::echo, R::none, 64,
         64},
        {"to limited broadcast", every, "127.0.0.1", 40000, 0xFFFFFFFF, 64, 64, V::refused,
         R::to_broadcast, 0, 0},
        {"to subnet broadcast", on_subnet, "10.99.0.2", 40000, 0x0A6300FF, 64, 64, V::refused,
         R::to_broadcast, 0, 0},
        {"to a group", every, "10.99.0.2", 40000, 0xEFFFFFFA, 64, 64, V::refused, R::to_multicast,
         0, 0},
        {"to itself on the subnet", on_subnet, "10.99.0.2", 40000, 0x0A630001, 64, 64, V::echo,
         R::none, 64, 64},
    };
    for (const auto& c : cases) {
        auto bytes = testsupport::probe(0x01020304, uint32_t(c.size), c.asked, c.size);
        const echo_plan p =
            plan_echo(c.policy, {bytes, source(c.ip, c.port), ipv4_destination(c.destination)});
        EXPECT_EQ(p.verdict, c.verdict) << c.what;
        EXPECT_EQ(p.refusal, c.refusal) << c.what;
        EXPECT_EQ(p.echo_size, c.echo) << c.what;
        EXPECT_EQ(p.copied, c.copied) << c.what;
    }
}

// The rules over IPv6: the same refusals where IPv6 has the kind, an IPv4-mapped source judged
// as its IPv4 address, and trust by the IPv6 ranges.
TEST(EchoPlan, Ipv6SourcesAndMappedOnes) {
    echo_policy bound; // bound to [::1]:33333
    bound.own_port = kPort;
    bound.own_address = address_of("::1");
    echo_policy every = bound; // every address of both families: the destination counts
    every.own_address = {};
    echo_policy wide = every; // fd00::/8 trusted too
    wide.trusted6.push_back(*parse_ipv6_range("fd00::/8"));
    echo_policy every_v6 = every; // --allow ::/0: every IPv6 source
    every_v6.trusted6 = {*parse_ipv6_range("::/0")};
    echo_policy mapped_allow = every; // --allow ::ffff:10.9.0.0/120, which names 10.9.0.0/24
    ip_ranges named;
    ASSERT_EQ(add_ip_range("::ffff:10.9.0.0/120", &named), range_fault::none);
    mapped_allow.trusted = named.v4;
    mapped_allow.trusted6 = named.v6;

    struct Case {
        const char* what;
        const echo_policy& policy;
        const char* ip;
        int port;
        const char* destination; // "" unknown; an IPv4 one is mapped, as a socket gives it
        echo_refusal refusal;
        int32_t echo; // a 32-byte probe asking 1000
    };
    using R = echo_refusal;
    const Case cases[] = {
        {"trusted", bound, "::1", 40000, "", R::none, 1000},
        {"untrusted: no more than sent", bound, "fd00::1", 40000, "", R::none, 32},
        {"trusted by --allow", wide, "fd00::1", 40000, "::1", R::none, 1000},
        {"own address", bound, "::1", kPort, "", R::own_address, 0},
        {"own port elsewhere", bound, "fd00::1", kPort, "", R::own_port, 0},
        {"own address, any bound", every, "fd00::2", kPort, "fd00::2", R::own_address, 0},
        {"own port, any bound", every, "::1", kPort, "fd00::2", R::own_port, 0},
        {"system port", bound, "::1", 53, "", R::low_port, 0},
        {"port 0", bound, "::1", 0, "", R::low_port, 0},
        {"multicast source", bound, "ff02::1", 40000, "", R::multicast, 0},
        {"unspecified source", bound, "::", 40000, "", R::reserved, 0},
        {"IPv4-compatible source", bound, "::127.0.0.1", 40000, "", R::reserved, 0},
        {"IPv4-compatible, trusted by ::/0", every_v6, "::10.0.0.1", 40000, "::1", R::reserved,
         0},
        {"next to the compatible ones", every_v6, "::1:0:0", 40000, "::1", R::none, 1000},
        {"to a group", every, "::1", 40000, "ff02::1", R::to_multicast, 0},
        // An IPv4 peer of a socket of both families, in an IPv4 packet.
        {"mapped, trusted as 127.0.0.1", every, "::ffff:127.0.0.1", 40000, "127.0.0.1", R::none,
         1000},
        {"mapped, untrusted", every, "::ffff:10.0.0.1", 40000, "127.0.0.1", R::none, 32},
        {"mapped own address", every, "::ffff:127.0.0.1", kPort, "127.0.0.1", R::own_address, 0},
        {"mapped broadcast", every, "::ffff:255.255.255.255", 40000, "127.0.0.1", R::broadcast, 0},
        {"mapped system port", every, "::ffff:127.0.0.1", 7, "127.0.0.1", R::low_port, 0},
        // The same source in an IPv6 packet comes from no host.
        {"mapped in an IPv6 packet", every, "::ffff:127.0.0.1", 40000, "::1", R::reserved, 0},
        // A mapped --allow range trusts the IPv4 peers it names, and only those.
        {"mapped, inside a mapped --allow", mapped_allow, "::ffff:10.9.0.7", 40000, "127.0.0.1",
         R::none, 1000},
        {"mapped, outside a mapped --allow", mapped_allow, "::ffff:10.9.1.7", 40000, "127.0.0.1",
         R::none, 32},
    };
    for (const auto& c : cases) {
        auto bytes = testsupport::probe(7, 32, 1000, 32);
        echo_request request{bytes, {}};
        sockaddr_in6 from{};
        from.sin6_family = AF_INET6;
        from.sin6_port = htons(uint16_t(c.port));
        ASSERT_EQ(inet_pton(AF_INET6, c.ip, &from.sin6_addr), 1) << c.what;
        request.source = from;
        if (*c.destination) request.destination = address_of(c.destination);
        const echo_plan p = plan_echo(c.policy, request);
        EXPECT_EQ(p.refusal, c.refusal) << c.what;
        EXPECT_EQ(p.echo_size, c.echo) << c.what;
    }
}

TEST(AddressRange, Ipv6RangesAndEitherFamilyByItsText) {
    struct Case {
        const char* text;
        bool ok;
        const char* inside;  // an address the range holds
        const char* outside; // one it does not
    };
    const Case cases[] = {
        {"::1/128", true, "::1", "::2"},
        {"::1", true, "::1", "::"},
        {"fd00::/8", true, "fdff::1", "fe00::1"},
        {"2001:db8::/33", true, "2001:db8:7fff::1", "2001:db8:8000::"},
        {"::/0", true, "ff02::1", nullptr},
        {"fd00::1/8", false, nullptr, nullptr}, // host bits set
        {"::1/129", false, nullptr, nullptr},
        {"::1/", false, nullptr, nullptr},
        {"::1::/64", false, nullptr, nullptr},
        {"fd00::/8 ", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto r = parse_ipv6_range(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (c.inside) {
            EXPECT_TRUE(range_contains(*r, address_of(c.inside))) << c.text << " " << c.inside;
        }
        if (c.outside) {
            EXPECT_FALSE(range_contains(*r, address_of(c.outside))) << c.text << " " << c.outside;
        }
    }
    // An IPv6 range holds IPv6 addresses only, even ::/0.
    EXPECT_FALSE(range_contains(*parse_ipv6_range("::/0"), address_of("127.0.0.1")));
    EXPECT_FALSE(range_contains(*parse_ipv6_range("::/0"), net_address{}));
}

// An --allow text as the responder takes it: IPv4 or IPv6 by its text, and a range within the
// IPv4-mapped block as the IPv4 range it names (IPv4 peers are judged by their IPv4 address,
// never by an IPv6 range).
TEST(AddressRange, EitherFamilyByItsTextAndMappedRangesAsTheirIpv4Ranges) {
    struct Case {
        const char* text;
        range_fault fault;
        const char* v4; // the IPv4 range taken ("network/mask" in hex), or nullptr
        const char* v6; // the IPv6 range taken, or nullptr
    };
    using F = range_fault;
    const Case cases[] = {
        {"10.0.0.0/8", F::none, "0a000000/ff000000", nullptr},
        {"fd00::/8", F::none, nullptr, "fd00::/8"},
        {"::ffff:10.9.0.0/120", F::none, "0a090000/ffffff00", nullptr},
        {"::ffff:10.9.0.7", F::none, "0a090007/ffffffff", nullptr},
        {"::ffff:a09:7/128", F::none, "0a090007/ffffffff", nullptr},
        {"::ffff:0:0/96", F::none, "00000000/00000000", nullptr},
        {"::ffff:10.9.0.1/120", F::not_a_range, nullptr, nullptr}, // host bits set
        {"::ffff:10.9.0.0/129", F::not_a_range, nullptr, nullptr},
        {"10.0.0.0/8:", F::not_a_range, nullptr, nullptr},
        // Shorter prefixes that hold the mapped block would seem to name IPv4 peers.
        {"::/64", F::holds_mapped_block, nullptr, nullptr},
        {"::/1", F::holds_mapped_block, nullptr, nullptr},
        {"::ff00:0:0/88", F::holds_mapped_block, nullptr, nullptr},
        {"::fffe:0:0/95", F::holds_mapped_block, nullptr, nullptr},
        {"::fffe:0:0/96", F::none, nullptr, "::fffe:0:0/96"}, // beside the block
        {"::/96", F::none, nullptr, "::/96"},
        {"64:ff9b::/96", F::none, nullptr, "64:ff9b::/96"},
        {"::/0", F::none, nullptr, "::/0"}, // every IPv6 source, as ever
    };
    for (const auto& c : cases) {
        ip_ranges out;
        EXPECT_EQ(add_ip_range(c.text, &out), c.fault) << c.text;
        ASSERT_EQ(out.v4.size(), c.v4 ? 1u : 0u) << c.text;
        ASSERT_EQ(out.v6.size(), c.v6 ? 1u : 0u) << c.text;
        if (c.v4) {
            char text[20];
            std::snprintf(text, sizeof text, "%08x/%08x", out.v4[0].network, out.v4[0].mask);
            EXPECT_STREQ(text, c.v4) << c.text;
        }
        if (c.v6) {
            const auto expected = parse_ipv6_range(c.v6);
            ASSERT_TRUE(expected) << c.v6;
            EXPECT_EQ(out.v6[0].network, expected->network) << c.text;
            EXPECT_EQ(out.v6[0].prefix, expected->prefix) << c.text;
        }
    }
}

// Marked echoes, and stamps where the request asks for them and the echo can hold them.
TEST(EchoPlan, EchoesAreMarkedAndAMarkedDatagramIsNeverAnswered) {
    echo_policy policy;
    policy.own_port = kPort;
    struct Case {
        const char* what;
        uint32_t flags; // word 0 of the request
        size_t size;
        bool trusted;
        echo_refusal refusal;
        int32_t echo;
        bool stamped = false;
    };
    using R = echo_refusal;
    const Case cases[] = {
        {"a probe", 0, 64, true, R::none, 64},
        {"an echo", kProbeFlagEcho, 64, true, R::echo, 0},
        {"an echo, untrusted", kProbeFlagEcho | kProbeFlagWantStamps, 64, false, R::echo, 0},
        {"asking for stamps", kProbeFlagWantStamps, 64, true, R::none, 64, true},
        {"asking for stamps, untrusted", kProbeFlagWantStamps, 64, false, R::none, 64, true},
        // The echo is cut to the request's size for an untrusted source: too short for stamps.
        {"asking for stamps, echo too short", kProbeFlagWantStamps, 24, false, R::none, 24},
        // A trusted source gets the echo size it asks for, stamps included.
        {"asking for stamps, short request", kProbeFlagWantStamps, 20, true, R::none, 64, true},
        {"flags beyond the known ones", 0xFFFFFFFEu, 64, true, R::none, 64, true},
        {"one word", kProbeFlagEcho, 4, false, R::echo, 0},
        // Shorter than a word: no flags to read (the first byte's mark is not one).
        {"three bytes", kProbeFlagEcho, 3, true, R::none, 16},
        {"three bytes, untrusted", kProbeFlagEcho, 3, false, R::too_short, 0},
    };
    for (const auto& c : cases) {
        auto bytes = testsupport::probe(1, 64, 64, 64);
        pkthdr_set(bytes.data(), PKTHDR_WORD0, c.flags);
        bytes.resize(c.size);
        const auto p = plan_echo(policy, {bytes, source(c.trusted ? "127.0.0.1" : "10.1.1.1", 5000),
                                          ipv4_destination(0x7F000001)});
        EXPECT_EQ(p.refusal, c.refusal) << c.what;
        EXPECT_EQ(p.echo_size, c.echo) << c.what;
        EXPECT_EQ(p.stamped, c.stamped) << c.what;
    }
}

// No echo goes out without word 0 whole, where the responder sets the mark: otherwise an echo
// service returning it as it came would be answered again, without end. Shorter than a word, a
// request from a trusted source gets a whole header; from anyone else, for whom a marked echo
// would be larger than the request, nothing.
TEST(EchoPlan, EveryEchoHoldsTheMarkWhateverTheRequestSize) {
    echo_policy policy;
    policy.own_port = kPort;
    struct Case {
        bool trusted;
        size_t first, last; // request sizes, all bytes zero (no mark, asking 0 bytes)
        echo_refusal refusal;
        int32_t echo; // -1: the request's size
    };
    using R = echo_refusal;
    const Case cases[] = {
        {true, 1, 3, R::none, 16},   {true, 4, 15, R::none, 16},  {true, 16, 16, R::none, 16},
        {false, 1, 3, R::too_short, 0}, {false, 4, 15, R::none, -1}, {false, 16, 16, R::none, 16},
    };
    for (const auto& c : cases) {
        for (size_t size = c.first; size <= c.last; ++size) {
            const std::vector<uint8_t> bytes(size, 0);
            const char* ip = c.trusted ? "127.0.0.1" : "10.1.1.1";
            const auto p =
                plan_echo(policy, {bytes, source(ip, 5000), ipv4_destination(0x7F000001)});
            const int32_t echo = c.echo < 0 ? int32_t(size) : c.echo;
            EXPECT_EQ(p.refusal, c.refusal) << ip << " " << size;
            EXPECT_EQ(p.echo_size, echo) << ip << " " << size;
            EXPECT_EQ(p.copied, std::min(echo, int32_t(size))) << ip << " " << size;
            if (p.refusal == R::none) {
                EXPECT_GE(p.echo_size, PKTHDR_WORD_SIZE);
            }
        }
    }
    // An IPv6 source is held to the same rule.
    sockaddr_in6 from{};
    from.sin6_family = AF_INET6;
    from.sin6_port = htons(5000);
    ASSERT_EQ(inet_pton(AF_INET6, "fd00::1", &from.sin6_addr), 1);
    const std::vector<uint8_t> one(1, 0);
    EXPECT_EQ(plan_echo(policy, {one, from}).refusal, R::too_short);
    from.sin6_addr = in6addr_loopback;
    EXPECT_EQ(plan_echo(policy, {one, from}).echo_size, 16);
}

TEST(EchoPlan, SequenceNumberOfShortRequestsReadsMissingBytesAsZero) {
    echo_policy policy;
    policy.own_port = kPort;
    const auto full = testsupport::probe(0x04030201, 64, 64, 16);
    struct Case {
        size_t size;
        int32_t seq;
        bool trusted;
    };
    for (const auto& c : {Case{4, 0, true}, Case{5, 0x01, true}, Case{7, 0x030201, true},
                          Case{8, 0x04030201, false}}) {
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + c.size);
        const auto p =
            plan_echo(policy, {bytes, source(c.trusted ? "127.0.0.1" : "10.1.1.1", 5000)});
        EXPECT_EQ(p.seq, c.seq) << c.size;
        EXPECT_EQ(p.trusted, c.trusted) << c.size;
    }
}

TEST(RateLimiter, ABurstOfOneSecondThenTheRatePerSource) {
    constexpr int64_t kSecond = 1'000'000'000;
    source_rate_limiter limiter(4);
    const uint32_t a = 0x0A000001, b = 0x0A000002;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(limiter.admit(a, 0)) << i;
    EXPECT_FALSE(limiter.admit(a, 0));
    EXPECT_TRUE(limiter.admit(b, 0)); // every source has its own allowance
    EXPECT_FALSE(limiter.admit(a, kSecond / 4 - 1));
    EXPECT_TRUE(limiter.admit(a, kSecond / 4)); // one interval later, one more
    EXPECT_FALSE(limiter.admit(a, kSecond / 4));
    // Idle for long: back to a full burst, no more.
    int admitted = 0;
    for (int i = 0; i < 10; ++i)
        admitted += limiter.admit(a, 100 * kSecond);
    EXPECT_EQ(admitted, 4);

    source_rate_limiter none(0);
    EXPECT_FALSE(none.admit(a, 0));
}

TEST(RateLimiter, ATableFullOfOtherSourcesStillHoldsEachNewSourceToItsBurst) {
    constexpr int64_t kMs = 1'000'000;
    source_rate_limiter limiter(3);
    int64_t now = 0;
    for (uint32_t s = 1; s <= 100000; ++s) // far more sources than the table remembers
        EXPECT_TRUE(limiter.admit(s, now += kMs / 100));
    const uint32_t newcomer = 0xC6336407;
    int admitted = 0;
    for (int i = 0; i < 10; ++i)
        admitted += limiter.admit(newcomer, now);
    EXPECT_EQ(admitted, 3);
}

} // namespace
