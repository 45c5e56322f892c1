/*
 * Checks a target set against the exporter's bounds, in this order: each target's period, then its
 * echo wait over its period, then the running total of probe-window bytes against
 * kProbingMemoryBudget. Only once every target has passed those does it compare one socket per
 * target with the open-file limit less the kept descriptors. The first problem found is returned
 * as the message, naming the target's origin and name for the per-target bounds.
 */
#include "tools/exporter_limits.h"

#include "engine/round_trip_client.h"
#include "engine/target_prober.h"
#include "tools/cli_args.h"
#include "util/message_text.h"

#include <algorithm>

namespace {

constexpr size_t kMebibyte = size_t{1} << 20;

// What its prober will be given of a target's settings.
probe_target probing_of(const target_config& t) {
    probe_target p;
    p.period = t.period;
    p.echo_wait = t.timeout;
    p.probe_size = t.probe_size;
    return p;
}

// Rounds up, so 1 byte reads "1 MiB" and 134217729 bytes (128 MiB plus one) read "129 MiB".
std::string mebibytes(size_t bytes) {
    return std::to_string((bytes + kMebibyte - 1) / kMebibyte) + " MiB";
}

} // namespace

std::string target_set_problem(const std::vector<target_config>& targets, long open_files,
                               long kept_descriptors) {
    size_t bytes = 0;
    for (const target_config& t : targets) {
        const std::string which = t.origin + ": target " + quoted_text(t.name) + ": ";
        if (const std::string why = period_problem(t.period); !why.empty())
            return which + "period " + why;
        const probe_target p = probing_of(t);
        // The wait checked is the one target_echo_wait derives from the probe settings, not the
        // raw timeout field.
        if (const std::string why = in_flight_problem(target_echo_wait(p), p.period);
            !why.empty())
            return which + "timeout / period " + why;
        bytes += target_probing_bytes(p);
        // The total is cumulative, so the target named is the one whose addition crosses the
        // budget, not necessarily the largest.
        if (bytes > kProbingMemoryBudget)
            return which + "the probe windows of the targets up to this one would hold " +
                   mebibytes(bytes) + ", more than the " + mebibytes(kProbingMemoryBudget) +
                   " all targets may (shorten the timeouts, lengthen the periods or probe "
                   "fewer targets)";
    }
    const long sockets = long(targets.size());
    // Skipped when the limit is unknown (0 or less) or there are no targets. With open_files 1024
    // and 384 kept, 640 targets pass and 641 are refused.
    if (open_files > 0 && sockets > 0 && sockets > open_files - kept_descriptors) {
        // Clamped so a reserve larger than the limit reports 0, not a negative count.
        const long most = std::max(open_files - kept_descriptors, 0L);
        return std::to_string(sockets) +
               (sockets == 1 ? " target needs a socket" : " targets need a socket each") +
               " beside the " + std::to_string(kept_descriptors) +
               " descriptors kept for HTTP and the exporter's own files, and the limit of open "
               "files (RLIMIT_NOFILE) is " +
               std::to_string(open_files) + ": raise it (LimitNOFILE= in the unit) or probe at "
               "most " + std::to_string(most) + " targets";
    }
    return {};
}
