// The bounds that keep rebound_exporter alive, answering and stoppable whatever a target set
// asks for: each target's period and its time limit over the period, the memory all targets'
// probe windows hold together, and descriptors left over for HTTP and the exporter's own files.
// A set that passes one is refused whole, at start and on SIGHUP alike.
#pragma once

#include "tools/exporter_config.h"
#include "tools/exporter_http.h"

#include <cstddef>
#include <string>
#include <vector>

// What the probe windows and probes of all targets together may hold: half of the packaged
// unit's MemoryMax (256 MiB), the other half left for the figures, HTTP and the rest. A target
// at the default settings holds under 1 KiB; one at the cap of its time limit over its period
// 64 MiB.
inline constexpr size_t kProbingMemoryBudget = size_t{128} << 20;

// Descriptors kept beside the targets' sockets for the exporter's own use: the standard
// streams, the signals, the probing loop, the file read on SIGHUP, name lookups and /proc.
inline constexpr long kDescriptorReserve = 64;

// Descriptors HTTP holds at most: the listening socket, one connection per worker and the
// queued connections.
constexpr long http_descriptors(const http_limits& limits) {
    return 1 + long(limits.threads) + long(limits.queued_connections);
}

// Empty when the exporter can probe `targets` with at most `open_files` descriptors open (the
// limit of the process; 0 or less: unknown, not checked) while keeping `kept_descriptors`
// for itself, else why not: the target that passes a bound (its origin, name and the bound)
// or the limit of open files.
std::string target_set_problem(const std::vector<target_config>& targets, long open_files,
                               long kept_descriptors);
