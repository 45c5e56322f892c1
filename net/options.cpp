/*
 * Socket options as one table: a library code is looked up in kOptions, and the row's kind says
 * how it reaches the platform: as an int, as a linger struct, as a blocking-mode switch, or not at
 * all for read-only codes on set. Unknown codes return 1 and touch nothing. Platform failures go
 * through map_error with kOptionErrors, giving a negated accepted code or SOCKERR_FAIL; success
 * gives 0, except mode switches, which give 1.
 */
#include "net/options.h"

#include "net/error_map.h"
#include "platform/socket_errors.h"

using net_detail::map_error;

// One value for both families: the kernel numbers the two modes alike.
const int SOCKOPT_DONT_FRAGMENT = IP_PMTUDISC_DO;
static_assert(IP_PMTUDISC_DO == IPV6_PMTUDISC_DO, "one value for both families");

namespace {

constexpr net_detail::accepted_errors kOptionErrors = {
    WSAEBADF, WSAEFAULT, WSAEINVAL, WSAENOPROTOOPT, WSAENOTSOCK, EACCES, WSAENOBUFS};

// How a library option code reaches the platform.
enum class option_kind { integer, linger, mode, read_only };

// Level and name are 0 for the mode rows, which call set_nonblocking instead of the option calls.
struct option_row {
    int code;
    option_kind kind;
    int level;
    int name;
    bool nonblocking; // for the mode codes
};

// Searched in order, so the first row with a code is the one used.
constexpr option_row kOptions[] = {
    {SOCKOPT_NODELAY, option_kind::integer, IPPROTO_TCP, TCP_NODELAY, false},
    {SOCKOPT_BROADCAST, option_kind::integer, SOL_SOCKET, SO_BROADCAST, false},
    {SOCKOPT_REUSEADDR, option_kind::integer, SOL_SOCKET, SO_REUSEADDR, false},
    {SOCKOPT_LINGER, option_kind::linger, SOL_SOCKET, SO_LINGER, false},
    {SOCKOPT_BLOCKING, option_kind::mode, 0, 0, false},
    {SOCKOPT_SNDBUF, option_kind::integer, SOL_SOCKET, SO_SNDBUF, false},
    {SOCKOPT_RCVBUF, option_kind::integer, SOL_SOCKET, SO_RCVBUF, false},
    {SOCKOPT_ERROR, option_kind::read_only, SOL_SOCKET, SO_ERROR, false},
    {SOCKOPT_TYPE, option_kind::read_only, SOL_SOCKET, SO_TYPE, false},
    {SOCKOPT_NONBLOCKING, option_kind::mode, 0, 0, true},
    {SOCKOPT_REUSEPORT, option_kind::integer, SOL_SOCKET, SO_REUSEPORT, false},
    {SOCKOPT_PKTINFO, option_kind::integer, IPPROTO_IP, IP_PKTINFO, false},
    {SOCKOPT_TIMESTAMPNS, option_kind::integer, SOL_SOCKET, SO_TIMESTAMPNS, false},
    {SOCKOPT_RECVERR, option_kind::integer, IPPROTO_IP, IP_RECVERR, false},
    {SOCKOPT_RXQ_OVFL, option_kind::integer, SOL_SOCKET, SO_RXQ_OVFL, false},
    {SOCKOPT_PKTINFO6, option_kind::integer, IPPROTO_IPV6, IPV6_RECVPKTINFO, false},
    {SOCKOPT_RECVERR6, option_kind::integer, IPPROTO_IPV6, IPV6_RECVERR, false},
    {SOCKOPT_V6ONLY, option_kind::integer, IPPROTO_IPV6, IPV6_V6ONLY, false},
    {SOCKOPT_TOS, option_kind::integer, IPPROTO_IP, IP_TOS, false},
    {SOCKOPT_TCLASS, option_kind::integer, IPPROTO_IPV6, IPV6_TCLASS, false},
    {SOCKOPT_TTL, option_kind::integer, IPPROTO_IP, IP_TTL, false},
    {SOCKOPT_HOPLIMIT, option_kind::integer, IPPROTO_IPV6, IPV6_UNICAST_HOPS, false},
    {SOCKOPT_MTU_DISCOVER, option_kind::integer, IPPROTO_IP, IP_MTU_DISCOVER, false},
    {SOCKOPT_MTU_DISCOVER6, option_kind::integer, IPPROTO_IPV6, IPV6_MTU_DISCOVER, false},
    {SOCKOPT_RECVTOS, option_kind::integer, IPPROTO_IP, IP_RECVTOS, false},
    {SOCKOPT_RECVTCLASS, option_kind::integer, IPPROTO_IPV6, IPV6_RECVTCLASS, false},
};

const option_row* find_option(int code) {
    for (const auto& row : kOptions)
        if (row.code == code) return &row;
    return nullptr;
}

// Returns 1 on success, not the 0 of the option calls, so a caller testing for 0 treats a mode
// switch as something else.
int32_t switch_mode(int32_t sock, const option_row& row) {
    if (plat::set_nonblocking(sock, row.nonblocking) < 0)
        return map_error(kOptionErrors, SOCKERR_FAIL);
    return 1;
}

} // namespace

// A mode code switches the socket to that row's mode instead of reading it, returns 1 and leaves
// *out untouched.
int32_t sock_getopt(int32_t sock, int option, int32_t* out) {
    const option_row* row = find_option(option);
    if (!row) return 1;
    if (row->kind == option_kind::mode) return switch_mode(sock, *row);
    if (row->kind == option_kind::linger) {
        linger lg{};
        int len = sizeof lg;
        if (plat::getsockopt(sock, row->level, row->name, &lg, &len) < 0)
            return map_error(kOptionErrors, SOCKERR_FAIL);
        *out = static_cast<uint16_t>(lg.l_onoff);
        return 0;
    }
    int32_t value = 0;
    int len = sizeof value;
    if (plat::getsockopt(sock, row->level, row->name, &value, &len) < 0)
        return map_error(kOptionErrors, SOCKERR_FAIL);
    *out = value;
    return 0;
}

int32_t sock_setopt(int32_t sock, int option, int32_t value) {
    const option_row* row = find_option(option);
    // Read-only codes are refused the same way as unknown ones: 1, with nothing set.
    if (!row || row->kind == option_kind::read_only) return 1;
    if (row->kind == option_kind::mode) return switch_mode(sock, *row);
    int r;
    if (row->kind == option_kind::linger) {
        // Linger is always switched on; value becomes the linger time cut to 16 bits, so 1 (as
        // tcp_connect_nodelay passes) gives one second, and 70000 gives 4464.
        const linger lg{1, static_cast<uint16_t>(value)};
        r = plat::setsockopt(sock, row->level, row->name, &lg, sizeof lg);
    } else {
        r = plat::setsockopt(sock, row->level, row->name, &value, sizeof value);
    }
    return r < 0 ? map_error(kOptionErrors, SOCKERR_FAIL) : 0;
}

// The socket is created only after a startup that returns 1; sock_create's result is returned
// unchanged, and the no-delay result is not checked.
int32_t tcp_create_nodelay(int family) {
    if (sock_startup() != 1) return SOCKERR_FAIL;
    const int32_t sock = sock_create(family, SOCK_STREAM, IPPROTO_TCP);
    sock_setopt(sock, SOCKOPT_NODELAY, 1);
    return sock;
}
