/*
 * Implements the portable socket calls over Linux system calls. Each wrapper passes its result
 * through checked or checked_transfer, which on failure store translate_errno's code in a
 * per-thread variable for last_socket_error() and leave errno as the kernel set it. Transfers add
 * MSG_NOSIGNAL and new descriptors get close-on-exec. The remaining functions read a receive's
 * control messages, size receive buffers and answer readiness through ppoll.
 */
#include "platform/socket_api.h"

#include "platform/clock.h"
#include "platform/socket_errors.h"
#include "platform/stop_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat {
namespace {

// This is per thread, so a failure on one thread never overwrites the code another thread is about
// to read.
thread_local int t_last_error = 0;
std::atomic<int> g_service_count{0};
std::atomic<bool> g_fail_startup{false};

// Records the failure of the call that just returned -1. errno keeps its POSIX value, so
// callers that retry on EINTR/EAGAIN can still test it.
int fail(would_block_means again = would_block_means::would_block) {
    t_last_error = translate_errno(errno, again);
    return -1;
}

// Narrows a non-negative result to int; any negative result records the failure and becomes -1.
int checked(long result) {
    return result < 0 ? fail() : static_cast<int>(result);
}

// A transfer that found nothing to do on a blocking socket ran into its SO_RCVTIMEO or
// SO_SNDTIMEO; on a non-blocking socket it would simply have blocked.
int checked_transfer(int sock, long result) {
    if (result >= 0) return static_cast<int>(result);
    // fcntl may change errno, so errno is saved across the call. When fcntl itself fails, the case
    // is taken as a timeout.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        const int saved = errno;
        const int flags = ::fcntl(sock, F_GETFL);
        errno = saved;
        return fail(flags >= 0 && (flags & O_NONBLOCK) ? would_block_means::would_block
                                                       : would_block_means::timed_out);
    }
    return fail();
}

socklen_t to_len(int len) {
    return len < 0 ? 0 : static_cast<socklen_t>(len);
}

// A negative byte count is refused as an invalid argument instead of being sent as empty.
bool refuse_negative(int len) {
    if (len >= 0) return false;
    errno = EINVAL;
    return true;
}

} // namespace

int startup() {
    // A forced failure leaves the count unchanged.
    if (g_fail_startup) return 1;
    ++g_service_count;
    return 0;
}
void cleanup() {
    --g_service_count;
}
int service_count() {
    return g_service_count;
}
void fail_startup_for_test(bool fail) {
    g_fail_startup = fail;
}

int last_socket_error() {
    return t_last_error;
}

int socket(int family, int type, int protocol) {
    // SOCK_CLOEXEC keeps the socket from being inherited by a program started with exec.
    return checked(::socket(family, type | SOCK_CLOEXEC, protocol));
}

int closesocket(int sock) {
    return checked(::close(sock));
}

int bind(int sock, const sockaddr* addr, int len) {
    return checked(::bind(sock, addr, to_len(len)));
}

int listen(int sock, int backlog) {
    return checked(::listen(sock, backlog));
}

int accept(int sock, sockaddr* addr, int* len) {
    socklen_t n = len ? to_len(*len) : 0;
    // With a null len no length is passed; otherwise *len goes in as the buffer size and comes
    // back as the address size.
    const int r = ::accept4(sock, addr, len ? &n : nullptr, SOCK_CLOEXEC);
    if (r < 0) return fail();
    if (len) *len = static_cast<int>(n);
    return r;
}

int connect(int sock, const sockaddr* addr, int len) {
    return checked(::connect(sock, addr, to_len(len)));
}

int getsockname(int sock, sockaddr* addr, int* len) {
    // len must be non-null: it is read as the buffer size and overwritten with the size the kernel
    // filled in.
    socklen_t n = to_len(*len);
    if (::getsockname(sock, addr, &n) < 0) return fail();
    *len = static_cast<int>(n);
    return 0;
}

int getpeername(int sock, sockaddr* addr, int* len) {
    socklen_t n = to_len(*len);
    if (::getpeername(sock, addr, &n) < 0) return fail();
    *len = static_cast<int>(n);
    return 0;
}

int getsockopt(int sock, int level, int name, void* value, int* len) {
    socklen_t n = to_len(*len);
    if (::getsockopt(sock, level, name, value, &n) < 0) return fail();
    *len = static_cast<int>(n);
    return 0;
}

int setsockopt(int sock, int level, int name, const void* value, int len) {
    return checked(::setsockopt(sock, level, name, value, to_len(len)));
}

int set_nonblocking(int sock, bool on) {
    int arg = on ? 1 : 0;
    return checked(::ioctl(sock, FIONBIO, &arg));
}

int send(int sock, const void* buf, int len, int flags) {
    if (refuse_negative(len)) return fail();
    // MSG_NOSIGNAL turns a send on a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process.
    return checked_transfer(sock, ::send(sock, buf, to_len(len), flags | MSG_NOSIGNAL));
}

int recv(int sock, void* buf, int len, int flags) {
    if (refuse_negative(len)) return fail();
    return checked_transfer(sock, ::recv(sock, buf, to_len(len), flags));
}

int sendto(int sock, const void* buf, int len, int flags, const sockaddr* to, int tolen) {
    if (refuse_negative(len)) return fail();
    return checked_transfer(
        sock, ::sendto(sock, buf, to_len(len), flags | MSG_NOSIGNAL, to, to_len(tolen)));
}

int recvfrom(int sock, void* buf, int len, int flags, sockaddr* from, int* fromlen) {
    if (refuse_negative(len)) return fail();
    socklen_t n = fromlen ? to_len(*fromlen) : 0;
    const long r = ::recvfrom(sock, buf, to_len(len), flags, from, fromlen ? &n : nullptr);
    if (r >= 0 && fromlen) *fromlen = static_cast<int>(n);
    return checked_transfer(sock, r);
}

int64_t control_buffer_drops(const cmsghdr* c) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_RXQ_OVFL) return -1;
    uint32_t drops;
    // memcpy is used since CMSG_DATA need not be aligned for uint32_t. Widened to int64_t, the
    // count is never negative, which keeps -1 free to mean none.
    std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
    return drops;
}

int control_traffic_class(const cmsghdr* c) {
    // The length is checked before reading, so a short message gives -1.
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS && c->cmsg_len >= CMSG_LEN(1))
        return *CMSG_DATA(c); // one byte
    if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_TCLASS &&
        c->cmsg_len >= CMSG_LEN(sizeof(int))) {
        int value;
        std::memcpy(&value, CMSG_DATA(c), sizeof value);
        // IPV6_TCLASS carries an int; only its low 8 bits are the traffic class.
        return value & 0xFF;
    }
    return -1;
}

int recvfrom_stamped(int sock, void* buf, int len, int flags, sockaddr* from, int* fromlen,
                     receive_readings* readings) {
    *readings = {};
    // The readings are reset first, so a failed call leaves every field at its none value.
    if (refuse_negative(len)) return fail();
    iovec iov{buf, to_len(len)};
    // The buffer has room for one timestamp, one drop count and one traffic-class message: the
    // three the loop below reads.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(uint32_t)) +
                                  CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_name = from;
    msg.msg_namelen = fromlen ? to_len(*fromlen) : 0;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const long r = ::recvmsg(sock, &msg, flags);
    if (r < 0) return checked_transfer(sock, r);
    if (fromlen) *fromlen = static_cast<int>(msg.msg_namelen);
    // Each helper returns -1 for a message of another kind, so the first branch that matches takes
    // the message.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            readings->stamp_ns = timespec_ns(ts);
        } else if (const int64_t drops = control_buffer_drops(c); drops >= 0) {
            readings->buffer_drops = drops;
        } else if (const int tclass = control_traffic_class(c); tclass >= 0) {
            readings->traffic_class = tclass;
        }
    }
    return static_cast<int>(r);
}

int clear_error_queue(int sock) {
    int taken = 0;
    for (;;) {
        // One byte of data and 512 bytes of control are enough to dequeue an error; whatever does
        // not fit is cut off.
        char data[1];
        iovec iov{data, sizeof data};
        alignas(cmsghdr) char control[512];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_DONTWAIT makes an empty queue end the loop with EAGAIN instead of blocking; any
        // other failure also ends it with the count so far.
        if (::recvmsg(sock, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return taken;
        ++taken;
    }
}

int set_receive_limit(int sock, int64_t limit_ns) {
    // Limits below kNanosPerMicrosecond, including 0 and negatives, are raised to it, so the
    // timeval is never the zero that SO_RCVTIMEO reads as no limit.
    const timeval tv = ns_timeval(std::max(limit_ns, kNanosPerMicrosecond));
    return checked(::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv));
}

int end_receiving(int sock) {
    // On failure errno is set by shutdown, but last_socket_error() is not updated.
    return ::shutdown(sock, SHUT_RD) == 0 ? 0 : -1; // async-signal-safe: no fail() bookkeeping
}

namespace {

// For example, after 1 MiB is asked for, the kernel reports 2 MiB and 1 MiB is returned; a failed
// read gives -1.
int receive_buffer_held(int sock) {
    int value = 0;
    socklen_t len = sizeof value;
    // The kernel reports twice what was asked: half of it is its own bookkeeping.
    return ::getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &value, &len) == 0 ? value / 2 : -1;
}

// The forcing call passes the system's limit and works only with CAP_NET_ADMIN; without it
// the plain one is held to the limit.
void ask_receive_buffer(int sock, int bytes) {
    if (::setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

} // namespace

int grow_receive_buffer(int sock, int bytes) {
    // Checking first avoids a setsockopt that could shrink a buffer that is already large enough.
    if (receive_buffer_held(sock) >= bytes) return 0;
    ask_receive_buffer(sock, bytes);
    // The size is read back because the plain request may be capped without an error; a buffer
    // still too small is reported as ENOBUFS.
    if (receive_buffer_held(sock) >= bytes) return 0;
    errno = ENOBUFS;
    return fail();
}

int set_receive_buffer(int sock, int bytes) {
    ask_receive_buffer(sock, bytes);
    const int held = receive_buffer_held(sock);
    return held >= 0 ? held : fail();
}

int select_one(int sock, socket_readiness want, const timeval* limit, socket_readiness* ready) {
    // A negative handle is refused before ppoll, which would otherwise ignore that entry.
    if (sock < 0) {
        errno = EBADF;
        return fail();
    }
    pollfd pfd{sock, 0, 0};
    if (want.read) pfd.events |= POLLIN;
    if (want.write) pfd.events |= POLLOUT;
    if (want.except) pfd.events |= POLLPRI;

    timespec ts{};
    if (limit) {
        ts.tv_sec = limit->tv_sec;
        // Microseconds times 1000 give nanoseconds; a null limit passes a null timespec, so ppoll
        // waits without end.
        ts.tv_nsec = static_cast<long>(limit->tv_usec) * 1000;
    }
    // The mask from stop_wait_mask() replaces the thread's signal mask only while the wait lasts.
    const int r = ::ppoll(&pfd, 1, limit ? &ts : nullptr, stop_wait_mask());
    if (r < 0) return fail();
    // POLLNVAL marks a descriptor that is not open, which is reported as EBADF, as select would
    // report it.
    if (pfd.revents & POLLNVAL) {
        errno = EBADF;
        return fail();
    }
    // The sets select() would report: errors and hang-ups make a socket readable, errors
    // also writable (as the kernel's own select does).
    socket_readiness got;
    got.read = want.read && (pfd.revents & (POLLIN | POLLHUP | POLLERR));
    got.write = want.write && (pfd.revents & (POLLOUT | POLLERR));
    got.except = want.except && (pfd.revents & POLLPRI);
    if (ready) *ready = got;
    // For example, asking for read and write on a socket with a pending error gives POLLERR, so
    // both sets count and 2 is returned.
    return int(got.read) + int(got.write) + int(got.except);
}

int unlink(const char* path) {
    return checked(::unlink(path));
}

// The result stays in the network byte order the C library returns.
uint32_t inet_addr(const char* text) {
    return ::inet_addr(text);
}

} // namespace plat
