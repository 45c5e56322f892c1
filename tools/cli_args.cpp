/*
 * Turns command-line text into checked numbers and addresses, and formats the messages of a bad
 * command line. The parsers return nullopt rather than a partial value, and usage_error's result
 * is meant to be the process's exit status.
 */
#include "tools/cli_args.h"

#include "util/ipv4_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

std::optional<int32_t> parse_int(std::string_view text, int64_t min, int64_t max) {
    const std::string s(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // A non-NUL *end refuses trailing text such as "12x", and errno catches values beyond long
    // long. The cast below keeps the value when min and max lie within int32_t.
    if (errno != 0 || *end != '\0' || v < min || v > max) return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> parse_seconds(std::string_view text) {
    const std::string s(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // Waits of more than a day are surely a typing error.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > 86400) return std::nullopt;
    return v;
}

bool is_host_address(const std::string& text) {
    // Strict dotted quads only: the builder would also take shorthand (1.2.3 as 1.2.0.3).
    return text.empty() || is_ipv4_text(text.c_str());
}

std::string number_text(double v) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 0.25 prints as "0.25" and 50e-6
    // as "5e-05".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string period_problem(double period) {
    if (period >= kShortestPeriod) return {};
    return number_text(period) + " s is below " + number_text(kShortestPeriod) +
           " s, the shortest period taken";
}

int usage_error(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), message.c_str(),
                 program.c_str());
    return kExitUsage;
}
