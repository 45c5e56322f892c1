/*
 * Starts the platform socket layer and creates sockets, turning a failed creation into one of the
 * accepted error codes or SOCKERR_FAIL. The three family creators differ only in the row of type,
 * protocol and mapping they pass to one shared creator. That creator calls sock_startup first, so
 * callers need not start the layer before creating a socket.
 */
#include "net/socket.h"

#include "net/error_map.h"

#include <cerrno>

using net_detail::map_error;

int32_t sock_startup() {
    // Success is 1 here, not 0, and the creators test for exactly 1.
    return plat::startup() == 0 ? 1 : SOCKERR_STARTUP;
}

int32_t sock_cleanup() {
    plat::cleanup();
    return 1;
}

int32_t sock_create(int family, int type, int protocol) {
    if (sock_startup() != 1) return SOCKERR_FAIL;
    const int sock = plat::socket(family, type, protocol);
    if (sock != -1) return sock;
    return map_error(
        {EMFILE, ENFILE, WSAEPROTONOSUPPORT, WSAEPROTOTYPE, EACCES, WSAENOBUFS, ENOMEM},
        SOCKERR_FAIL);
}

namespace {

// What tells the family entry points apart: the socket type and protocol they ask for, and
// whether a failed creation is mapped (through sock_create) or reported plainly.
struct family_kind {
    int type;
    int protocol;
    bool mapped;
};

constexpr family_kind kLocalStream{SOCK_STREAM, 0, true};
// A failed TCP creation is not mapped; it is reported only as SOCKERR_FAIL.
constexpr family_kind kTcpStream{SOCK_STREAM, IPPROTO_TCP, false};
constexpr family_kind kUdpDatagram{SOCK_DGRAM, IPPROTO_UDP, true};

int32_t family_create(int family, const family_kind& kind) {
    if (sock_startup() != 1) return SOCKERR_FAIL;
    if (kind.mapped) return sock_create(family, kind.type, kind.protocol);
    // errno is put back, so an unmapped creation leaves the caller's errno as it was, whether it
    // fails or not.
    const int saved = errno;
    const int sock = plat::socket(family, kind.type, kind.protocol);
    errno = saved;
    return sock == -1 ? SOCKERR_FAIL : sock;
}

} // namespace

int32_t unix_create(int family) {
    return family_create(family, kLocalStream);
}
int32_t tcp_create(int family) {
    return family_create(family, kTcpStream);
}
int32_t udp_create(int family) {
    return family_create(family, kUdpDatagram);
}
