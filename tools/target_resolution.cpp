#include "tools/target_resolution.h"

#include "address/net_address.h"
#include "engine/address_range.h"
#include "engine/subnet_broadcasts.h"
#include "tools/cli_app.h"
#include "tools/host_text.h"

#include <algorithm>
#include <optional>

namespace {

// Why the address is never probed, or empty: a probe to a group or a broadcast address would
// reach every member or host of it (and count whichever answered first as the echo).
std::string unprobeable(const net_address& address,
                        const std::optional<std::vector<uint32_t>>& subnet_broadcasts) {
    const net_address a = address.unmapped();
    const std::string text = quoted_text(address_only_text(a));
    if (a.family() == AF_INET) {
        const uint32_t v4 = a.ipv4_host_order();
        if (range_contains(kMulticastRange, v4))
            return text + " is a multicast address (224.0.0.0/4); it is not probed";
        if (v4 == kLimitedBroadcast) return text + " is the broadcast address; it is not probed";
        if (subnet_broadcasts &&
            std::binary_search(subnet_broadcasts->begin(), subnet_broadcasts->end(), v4))
            return text + " is the broadcast address of a local subnet; it is not probed";
    } else if (range_contains(kMulticast6Range, a)) {
        return text + " is a multicast address (ff00::/8); it is not probed";
    }
    return {};
}

} // namespace

resolution resolve_targets(const std::vector<target_config>& targets) {
    resolution r;
    const auto subnet_broadcasts = local_subnet_broadcasts(); // ascending
    for (const target_config& t : targets) {
        const host_address a = resolve_host_text(t.host);
        if (a.address.empty())
            return {{}, t.origin + ": target " + quoted_text(t.name) + ": " + a.error};
        resolved_target rt{t, {}};
        // The name services' numeric text of either family; one that does not parse is never
        // probed.
        net_address address;
        if (const std::string why = parse_address_literal(a.address, uint16_t(t.port), &address);
            !why.empty())
            return {{}, t.origin + ": target " + quoted_text(t.name) + ": " + why};
        if (const std::string why = unprobeable(address, subnet_broadcasts); !why.empty())
            return {{}, t.origin + ": target " + quoted_text(t.name) + ": " + why};
        rt.probe.address = address;
        rt.probe.period = t.period;
        rt.probe.echo_wait = t.timeout;
        rt.probe.probe_size = t.probe_size;
        rt.probe.echo_size = t.echo_size;
        rt.probe.dscp = t.dscp;
        r.targets.push_back(std::move(rt));
    }
    return r;
}
