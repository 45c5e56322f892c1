// The timed connects are one procedure; what tells them apart is their row below.
#include "net/connect.h"

#include "net/bind_listen.h"
#include "net/error_map.h"
#include "net/options.h"
#include "net/readiness.h"
#include "net/sock_timeval.h"
#include "platform/socket_errors.h"

#include <cerrno>

using namespace net_detail;

namespace {

// How the socket is prepared before connecting: every row makes it non-blocking so the connect
// returns at once; the second value also turns on no-delay and linger.
enum class before_connect { non_blocking, non_blocking_no_delay_linger };
enum class length_rule { by_inet_family, local }; // 28 for IPv6 else 16; 110 always
// Whether a connect that fails at once, without being under way, is mapped through
// kImmediateErrors and returned (reported), or is handled by the after_connect rule (ignored).
enum class immediate_failure { reported, ignored };
// After the readiness wait: pending_error reads the socket's pending error to decide the result;
// readiness_only returns the wait's count without looking further.
enum class after_connect { pending_error, readiness_only };

struct connect_member {
    before_connect before;
    length_rule length;
    immediate_failure immediate;
    after_connect after;
};

// clang-format off
constexpr connect_member kTcpConnect        {before_connect::non_blocking,                 length_rule::by_inet_family, immediate_failure::reported, after_connect::pending_error};
// A local connect: fixed address length, and an immediate failure is turned into a pending-style
// result rather than through kImmediateErrors.
constexpr connect_member kUnixConnect       {before_connect::non_blocking,                 length_rule::local,          immediate_failure::ignored,  after_connect::pending_error};
constexpr connect_member kTcpConnectNodelay {before_connect::non_blocking_no_delay_linger, length_rule::by_inet_family, immediate_failure::ignored,  after_connect::pending_error};
// Never reads the pending error, so once the wait sees the socket ready its positive count is
// returned, even when an immediate failure was ignored.
constexpr connect_member kTcpConnectFast    {before_connect::non_blocking,                 length_rule::by_inet_family, immediate_failure::ignored,  after_connect::readiness_only};
// clang-format on

constexpr accepted_errors kImmediateErrors = {
    WSAEADDRNOTAVAIL, WSAEAFNOSUPPORT, WSAEALREADY, WSAEBADF,      WSAECONNREFUSED, WSAEINTR,
    WSAEISCONN,       WSAENETUNREACH,  WSAENOTSOCK, WSAEPROTOTYPE, WSAETIMEDOUT,    EIO,
    WSAELOOP,         ENAMETOOLONG,    ENOENT,      ENOTDIR,       EACCES,          WSAEADDRINUSE,
    WSAECONNRESET,    WSAEHOSTUNREACH, WSAEINVAL,   WSAENETDOWN,   WSAENOBUFS,      WSAEOPNOTSUPP};
// Codes a pending error, or an ignored immediate failure, may come back as (negated); any other
// code becomes SOCKERR_FAIL.
constexpr accepted_errors kPendingErrors = {WSAETIMEDOUT,    WSAECONNREFUSED, WSAEHOSTDOWN,
                                            WSAEHOSTUNREACH, WSAEALREADY,     WSAEINPROGRESS};

int address_length(int32_t sock, length_rule rule) {
    if (rule == length_rule::local) return plat::kLocalAddrLen;
    return sock_family(sock) == AF_INET6 ? plat::kInet6AddrLen : plat::kInetAddrLen;
}

// A connect whose failure the caller does not report leaves errno as it was.
int connect_quietly(int32_t sock, const sockaddr* addr, int len) {
    const int saved = errno;
    const int r = plat::connect(sock, addr, len);
    errno = saved;
    return r;
}

// The pending error in the library's numbering, or -1 when it cannot be read.
int pending_error(int32_t sock) {
    int32_t value = 0;
    int len = sizeof value;
    // A failed read yields -1, which timed_connect reports as SOCKERR_FAIL.
    if (plat::getsockopt(sock, SOL_SOCKET, SO_ERROR, &value, &len) < 0) return -1;
    return plat::translate_errno(value);
}

// Returns the wait's positive count on success, -WSAETIMEDOUT when nothing is ready in time, a
// negated accepted code or SOCKERR_FAIL otherwise; the socket is left non-blocking.
int32_t timed_connect(const connect_member& m, int32_t sock, const sockaddr* addr, double timeout) {
    sock_setopt(sock, SOCKOPT_NONBLOCKING, 1);
    if (m.before == before_connect::non_blocking_no_delay_linger) {
        sock_setopt(sock, SOCKOPT_NODELAY, 1);
        sock_setopt(sock, SOCKOPT_LINGER, 1);
    }
    // Computed after the options, from the socket's own family, so the caller passes no length.
    const int len = address_length(sock, m.length);
    if (connect_quietly(sock, addr, len) < 0) {
        const int code = plat::last_socket_error();
        // A local connect never goes on in the background: "would block" there means the
        // listener's queue is full, which is a failure, not a connect under way.
        const bool under_way =
            code == WSAEINPROGRESS || (code == WSAEWOULDBLOCK && m.length != length_rule::local);
        if (m.immediate == immediate_failure::reported) {
            if (!under_way) return map_error(kImmediateErrors, SOCKERR_FAIL);
            // The in-progress code stays in errno, which connect_quietly had put back to its
            // earlier value.
            errno = code;
        } else if (!under_way && m.after == after_connect::pending_error) {
            // A connect refused at once leaves no pending error, and the unconnected socket
            // counts as ready: report the failure as the pending error would have been.
            return map_code(code, kPendingErrors, SOCKERR_FAIL);
        }
    }

    plat::socket_readiness ready;
    // Waits for the socket to become readable or writable, the sign that the connect finished
    // either way.
    const int r = wait_ready(sock, {true, true, false}, sock_timeval(timeout), &ready);
    if (r == 0) return -WSAETIMEDOUT;
    if (r < 0) return SOCKERR_FAIL;
    if (m.after == after_connect::readiness_only) return r;
    // The wait counted something, but neither readable nor writable was reported.
    if (!ready.read && !ready.write) return SOCKERR_FAIL;
    const int pending = pending_error(sock);
    if (pending < 0) return SOCKERR_FAIL;
    // No pending error: connected, and the wait's count is the result.
    if (pending == 0) return r;
    return map_code(pending, kPendingErrors, SOCKERR_FAIL);
}

// Returns 0 when a wanted kind is ready, -1 when the wait ended ready only in other ways.
int32_t wait_for(int32_t sock, plat::socket_readiness want, double timeout) {
    plat::socket_readiness ready;
    const int r = wait_ready(sock, want, sock_timeval(timeout), &ready);
    if (r == 0) return -WSAETIMEDOUT;
    if (r < 0) return SOCKERR_FAIL;
    return (want.read && ready.read) || (want.write && ready.write) ? 0 : -1;
}

} // namespace

int32_t tcp_connect(int32_t sock, const sockaddr* addr, double timeout) {
    return timed_connect(kTcpConnect, sock, addr, timeout);
}
int32_t unix_connect(int32_t sock, const sockaddr* addr, double timeout) {
    return timed_connect(kUnixConnect, sock, addr, timeout);
}
int32_t tcp_connect_nodelay(int32_t sock, const sockaddr* addr, double timeout) {
    return timed_connect(kTcpConnectNodelay, sock, addr, timeout);
}
int32_t tcp_connect_fast(int32_t sock, const sockaddr* addr, double timeout) {
    return timed_connect(kTcpConnectFast, sock, addr, timeout);
}

// No wait and no options: the IPv4 length is used whatever the family, and errno is left as it
// was.
int32_t tcp_connect_plain(int32_t sock, const sockaddr* addr) {
    return connect_quietly(sock, addr, plat::kInetAddrLen);
}

// The connect is attempted, but the result is SOCKERR_FAIL whatever it did.
int32_t tcp_reserved_connect(int32_t sock, const sockaddr* addr) {
    connect_quietly(sock, addr, plat::kInetAddrLen);
    return SOCKERR_FAIL;
}

int32_t tcp_wait_writable(int32_t sock, double timeout) {
    return wait_for(sock, kWritable, timeout);
}
int32_t tcp_wait_readable(int32_t sock, double timeout) {
    return wait_for(sock, kReadable, timeout);
}
