/*
 * Reads the exporter's targets, either from a YAML file or from one --target text, into
 * target_config values. parse_config_text first screens the text with config_document_fault and
 * then loads the tree. It applies 'defaults' over the base, copies that template for each target,
 * and reads each target's map through read_settings and the shared settings() table. Faults found
 * while reading are thrown as config_fault with the node's mark and caught once at the top, where
 * they become "source:line: message". A parsed file ends in join_targets, which refuses a repeated
 * name or a repeated endpoint with the same DSCP.
 */
#include "tools/exporter_config.h"

#include "address/net_address.h"
#include "engine/probe_header.h"
#include "tools/cli_app.h"
#include "tools/cli_args.h"
#include "tools/config_document.h"
#include "tools/host_text.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

// 65535 minus the 20-byte IPv4 header and the 8-byte UDP header.
constexpr int64_t kLargestDatagram = 65507; // UDP over IPv4
// DSCP is a 6-bit field, so 0 to 63.
constexpr int64_t kLastDscp = 63;
// One day in seconds, the same bound parse_seconds applies.
constexpr double kLongestPeriod = 86400.0;
// The file is a list of targets: a larger one is a mistake (or not a configuration at all).
constexpr std::uintmax_t kLargestFile = 16 * 1024 * 1024;
// Labels the exporter sets itself, or that the formats keep for their own use.
const std::set<std::string> kReservedLabels = {"target", "name", "le", "quantile", "job",
                                               "instance"};

// A fault at a node: thrown while reading, turned into the message.
struct config_fault {
    YAML::Mark mark;
    std::string what;
};

// The mark locates the node, so the message can name its line; [[noreturn]] lets callers write a
// bare if with no else.
[[noreturn]] void fault(const YAML::Node& at, const std::string& what) {
    throw config_fault{at.Mark(), what};
}

std::string where(const std::string& source, const YAML::Mark& m) {
    if (m.is_null()) return source;
    return source + ":" + std::to_string(m.line + 1);
}

// A map or a sequence where one value belongs is refused. `key` names the setting in the message.
std::string scalar(const YAML::Node& n, const std::string& key) {
    if (!n.IsScalar()) fault(n, quoted_text(key) + " must be a single value");
    return n.Scalar();
}

// zero_allowed false also refuses 0, so a "period: 0" fails here with "above 0". Every caller
// shown passes false.
double seconds_value(const YAML::Node& n, const std::string& key, bool zero_allowed) {
    const auto v = parse_seconds(scalar(n, key));
    if (!v || *v > kLongestPeriod || (!zero_allowed && *v <= 0))
        fault(n, quoted_text(key) + " must be a number of seconds " +
                     (zero_allowed ? "from 0" : "above 0") + " up to a day, not " +
                     quoted_text(n.Scalar()));
    return *v;
}

// The bounds are inclusive: a "dscp" read with 0 and 63 takes both ends.
int32_t whole_value(const YAML::Node& n, const std::string& key, int64_t min, int64_t max) {
    const auto v = parse_int(scalar(n, key), min, max);
    if (!v)
        fault(n, quoted_text(key) + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not " + quoted_text(n.Scalar()));
    return *v;
}

// The first character must be an ASCII letter or '_', and later ones may also be digits. For
// example "rack_2" passes, while "2rack" and "__x" fail.
bool label_name_ok(const std::string& name) {
    if (name.empty() || name.rfind("__", 0) == 0) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Duplicate keys within one map were already refused by config_document_fault. The replace loop
// therefore serves labels inherited from defaults: a target's "rack" overwrites the inherited
// value in place and keeps its position, and new names are appended after the inherited ones.
void read_labels(const YAML::Node& n, target_config& t) {
    if (!n.IsMap()) fault(n, "'labels' must be a map of label names to values");
    for (const auto& kv : n) {
        const std::string name = scalar(kv.first, "labels");
        if (!label_name_ok(name) || kReservedLabels.count(name))
            fault(kv.first, "label name " + quoted_text(name) +
                                " is not allowed (letters, digits and '_', not starting with a "
                                "digit or '__'; not target, name, le, quantile, job, instance)");
        const std::string value = scalar(kv.second, name);
        bool replaced = false;
        for (auto& [k, v] : t.labels)
            if (k == name) v = value, replaced = true;
        if (!replaced) t.labels.emplace_back(name, value);
    }
}

// The list replaces any inherited buckets whole rather than merging with them. Bounds must rise
// strictly: [0.001, 0.01, 0.1] is read, while [0.1, 0.1] faults at the second item.
void read_buckets(const YAML::Node& n, target_config& t) {
    if (!n.IsSequence() || n.size() == 0)
        fault(n, "'buckets' must be a list of upper bounds in seconds");
    bucket_bounds b;
    for (const auto& item : n) {
        const double v = seconds_value(item, "buckets", false);
        if (!b.empty() && v <= b.back()) fault(item, "'buckets' must rise from one to the next");
        b.push_back(v);
    }
    t.buckets = std::move(b);
}

// One row per setting a target (or the defaults) may hold.
using setting_reader = std::function<void(const YAML::Node&, target_config&)>;
// The table is a function-local static, built once on first use. Defaults and targets share it, so
// adding a row makes a setting valid in both; name and host stay out because only a target may
// hold them.
const std::map<std::string, setting_reader>& settings() {
    static const std::map<std::string, setting_reader> rows = {
        {"port", [](const YAML::Node& n, target_config& t) {
             t.port = whole_value(n, "port", 1, kLastPort);
         }},
        {"period", [](const YAML::Node& n, target_config& t) {
             t.period = seconds_value(n, "period", false);
         }},
        {"timeout", [](const YAML::Node& n, target_config& t) {
             t.timeout = seconds_value(n, "timeout", false);
         }},
        {"probe_size", [](const YAML::Node& n, target_config& t) {
             t.probe_size = whole_value(n, "probe_size", PKTHDR_SIZE, kLargestDatagram);
         }},
        {"echo_size", [](const YAML::Node& n, target_config& t) {
             t.echo_size = whole_value(n, "echo_size", PKTHDR_SIZE, kLargestDatagram);
         }},
        {"dscp", [](const YAML::Node& n, target_config& t) {
             t.dscp = whole_value(n, "dscp", 0, kLastDscp);
         }},
        {"buckets", read_buckets},
        {"labels", read_labels},
    };
    return rows;
}

// Reads a map of settings into `t`; `own` names keys only a target has (name, host).
void read_settings(const YAML::Node& map, target_config& t, bool target_keys) {
    // With target_keys false, name and host fall through to "unknown key". Settings land on `t`,
    // which already holds the defaults, so a target's own value overrides the inherited one.
    if (!map.IsMap()) fault(map, target_keys ? "a target must be a map of settings"
                                             : "'defaults' must be a map of settings");
    for (const auto& kv : map) {
        const std::string key = scalar(kv.first, "key");
        if (target_keys && key == "name") {
            t.name = scalar(kv.second, key);
            // An empty name is refused here, while a missing name is filled in by finish_target.
            if (t.name.empty()) fault(kv.second, "'name' is empty");
        } else if (target_keys && key == "host") {
            t.host = scalar(kv.second, key);
            // An empty result from host_text_problem means the host is accepted.
            if (const std::string why = host_text_problem(t.host); !why.empty())
                fault(kv.second, why);
        } else if (const auto row = settings().find(key); row != settings().end()) {
            row->second(kv.second, t);
        } else {
            fault(kv.first, "unknown key " + quoted_text(key));
        }
    }
}

void finish_target(target_config& t, const YAML::Node& at, const std::string& source) {
    if (t.host.empty()) fault(at, "a target needs a 'host'");
    if (t.name.empty()) t.name = t.host_port();
    t.origin = where(source, at.Mark());
}

// No targets, only the message.
config_result failure(std::string why) {
    return {{}, std::move(why)};
}

} // namespace

// origin is not compared, so the same target written at another line compares equal.
bool target_config::same_settings(const target_config& o) const {
    return name == o.name && host == o.host && port == o.port && period == o.period &&
           timeout == o.timeout && probe_size == o.probe_size && echo_size == o.echo_size &&
           dscp == o.dscp && labels == o.labels && buckets == o.buckets;
}

std::string target_config::host_port() const {
    return endpoint_of(host, port); // "[::1]:33333" for an IPv6 host
}

// The port comes from the text only when it has one, otherwise from base. The name is always
// host:port. Duplicates are not checked here.
config_result target_from_text(const std::string& text, const target_config& base) {
    target_config t = base;
    // origin is set first so that every failure below begins with it.
    t.origin = "--target " + quoted_text(text);
    host_port_parts parts;
    if (const std::string why = split_host_port(text, &parts); !why.empty())
        return failure(t.origin + ": " + why);
    if (parts.port) {
        const auto port = parse_int(*parts.port, 1, kLastPort);
        if (!port) return failure(t.origin + ": the port must be a number from 1 to 65535");
        t.port = *port;
    }
    t.host = std::string(parts.host);
    if (const std::string why = host_text_problem(t.host); !why.empty())
        return failure(t.origin + ": " + why);
    t.name = t.host_port();
    return {{t}, ""};
}

config_result parse_config_text(const std::string& text, const std::string& source,
                                const target_config& base) {
    try {
        // A second document, a key given twice or text that is not UTF-8, which Load takes.
        if (auto f = config_document_fault(text)) throw config_fault{f->mark, std::move(f->what)};
        const YAML::Node root = YAML::Load(text);
        // A text that is empty or holds only a null document yields no targets and no fault.
        if (root.IsNull()) return {{}, ""}; // an empty file: no targets
        if (!root.IsMap()) fault(root, "the file must be a map with 'targets' (and 'defaults')");
        target_config defaults = base;
        // Defaults are read before the loop, so they apply even when 'defaults' comes after
        // 'targets' in the file.
        if (const YAML::Node d = root["defaults"]) read_settings(d, defaults, false);
        config_result r;
        for (const auto& kv : root) {
            const std::string key = scalar(kv.first, "key");
            if (key == "defaults") continue;
            if (key != "targets") fault(kv.first, "unknown key " + quoted_text(key));
            // "targets:" with nothing after it means no targets, not a fault.
            if (kv.second.IsNull()) continue;
            if (!kv.second.IsSequence()) fault(kv.second, "'targets' must be a list");
            for (const auto& item : kv.second) {
                target_config t = defaults;
                read_settings(item, t, true);
                finish_target(t, item, source);
                r.targets.push_back(std::move(t));
            }
        }
        // Duplicates are caught across the whole file; the first of a pair keeps its place.
        return join_targets({}, std::move(r.targets));
    } catch (const config_fault& f) {
        return failure(where(source, f.mark) + ": " + f.what);
    } catch (const YAML::Exception& e) {
        return failure(where(source, e.mark) + ": " + e.msg);
    }
}

config_result read_config_file(const std::string& path, const target_config& base) {
    // These are the error_code overloads, so a missing or unreadable path gives a message instead
    // of an exception.
    std::error_code fault;
    const std::filesystem::file_status status = std::filesystem::status(path, fault);
    if (fault)
        return failure(quoted_text(path) + ": cannot read the configuration: " + fault.message());
    // Directories, devices and FIFOs are refused before any read.
    if (!std::filesystem::is_regular_file(status))
        return failure(quoted_text(path) + ": not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, fault);
    if (fault)
        return failure(quoted_text(path) + ": cannot read the configuration: " + fault.message());
    // The size is checked before reading, so an oversized file (over 16777216 bytes) is never
    // loaded.
    if (size > kLargestFile)
        return failure(quoted_text(path) + ": larger than a configuration can be (" +
                       std::to_string(kLargestFile) + " bytes)");
    // Binary mode passes bytes through unchanged for the UTF-8 check.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        return failure(quoted_text(path) + ": cannot read the configuration");
    return parse_config_text(text.str(), path, base);
}

config_result join_targets(std::vector<target_config> first, std::vector<target_config> second) {
    config_result r{std::move(first), ""};
    for (auto& t : second) r.targets.push_back(std::move(t));
    std::map<std::string, const target_config*> names;
    std::map<std::string, const target_config*> endpoints;
    for (const target_config& t : r.targets) {
        const std::string endpoint = t.host_port() + " dscp " + std::to_string(t.dscp);
        if (auto [it, fresh] = names.emplace(t.name, &t); !fresh)
            return failure(t.origin + ": duplicate target: the name " + quoted_text(t.name) +
                           " is already used at " + it->second->origin);
        if (auto [it, fresh] = endpoints.emplace(endpoint, &t); !fresh)
            return failure(t.origin + ": duplicate target: " + quoted_text(t.host_port()) +
                           " is already probed at " + it->second->origin);
    }
    return r;
}
