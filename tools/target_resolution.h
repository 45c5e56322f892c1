// Turns configured targets into the addresses the prober sends to, through the name services.
// Either every target resolves to an address it may probe, or the first that does not is named
// and none is used. Refused: multicast addresses (224.0.0.0/4, ff00::/8, also IPv4-mapped),
// 255.255.255.255 and the broadcast address of a local subnet, whether written or resolved.
#pragma once

#include "engine/target_prober.h"
#include "tools/exporter_config.h"

#include <string>
#include <vector>

struct resolved_target {
    target_config config;
    probe_target probe;
};

struct resolution {
    std::vector<resolved_target> targets;
    std::string error; // empty when every target resolved
};

resolution resolve_targets(const std::vector<target_config>& targets);
