// Strict parsing of command-line values, and the message of a bad command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::optional<int32_t> parse_int(std::string_view text, int64_t min, int64_t max);
std::optional<double> parse_seconds(std::string_view text); // finite, 0 or more

// True when `text` is a dotted quad (four decimal numbers 0..255, no leading zeros), the only
// form read the same everywhere. The empty text means every local address.
bool is_host_address(const std::string& text);

// The highest UDP or TCP port number.
inline constexpr int32_t kLastPort = 65535;

// The shortest period of scheduled probing, reboundcli's --period and every target of
// rebound_exporter alike: 20,000 probes a second. A shorter one asks for sends faster than one
// thread makes them with the echoes still read, and a nanosecond-scale one for more than any
// clock tick can keep apart.
inline constexpr double kShortestPeriod = 50e-6;
// A number as messages and help texts write it (%g: 0.25, 5e-05).
std::string number_text(double v);
// Empty for a period of kShortestPeriod or more, else why it is refused (naming the shortest).
std::string period_problem(double period);

// Exit status of a bad command line.
inline constexpr int kExitUsage = 2;

// Prints "PROGRAM: MESSAGE" and a pointer to --help on standard error; returns kExitUsage.
int usage_error(const std::string& program, const std::string& message);
