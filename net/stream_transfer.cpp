// The stream members are one transfer loop; what tells them apart is their row below.
#include "net/readiness.h"
#include "net/sock_clock.h"
#include "net/sock_timeval.h"
#include "net/transfer.h"
#include "net/transfer_detail.h"

using namespace net_detail;

namespace {

enum class transfer_way { send, receive };
// When a transfer ends, besides one that moves nothing.
enum class ends_when { all_moved, first_data };
// The result once the overall limit has passed.
enum class over_time_result { partial_count, timed_out };
// When a length below 1 gives 0.
enum class empty_request { at_once, after_one_wait };

struct stream_member {
    transfer_way way;
    int timeout_option; // SO_SNDTIMEO, SO_RCVTIMEO or kNoTimeoutOption; left set on the socket
    bool waits;         // readiness wait before each transfer
    ends_when ends;
    over_time_result over_time;
    accepted_errors errors;
    empty_request empty;
};

// clang-format off
constexpr stream_member kTcpSend       {transfer_way::send,    SO_SNDTIMEO,      true,  ends_when::all_moved,  over_time_result::partial_count, kStreamSendErrors, empty_request::at_once};
constexpr stream_member kUnixSend      {transfer_way::send,    SO_SNDTIMEO,      true,  ends_when::all_moved,  over_time_result::partial_count, kLocalSendErrors,  empty_request::at_once};
constexpr stream_member kTcpSendNowait {transfer_way::send,    SO_SNDTIMEO,      false, ends_when::all_moved,  over_time_result::timed_out,     kStreamSendErrors, empty_request::at_once};
constexpr stream_member kTcpRecv       {transfer_way::receive, SO_RCVTIMEO,      true,  ends_when::all_moved,  over_time_result::partial_count, kReceiveErrors,    empty_request::after_one_wait};
constexpr stream_member kUnixRecv      {transfer_way::receive, kNoTimeoutOption, true,  ends_when::all_moved,  over_time_result::partial_count, kReceiveErrors,    empty_request::after_one_wait};
constexpr stream_member kTcpRecvSome   {transfer_way::receive, SO_RCVTIMEO,      true,  ends_when::first_data, over_time_result::partial_count, kReceiveErrors,    empty_request::after_one_wait};
constexpr stream_member kTcpRecvNowait {transfer_way::receive, SO_RCVTIMEO,      false, ends_when::all_moved,  over_time_result::timed_out,     kReceiveErrors,    empty_request::at_once};
// clang-format on

// Moves `len` bytes between `buf` and the stream as `m` describes. The overall limit is read
// from the whole-second clock and tested only after a transfer that moved data; a request that
// is complete is reported as such even when that limit has just passed.
int32_t stream_transfer(const stream_member& m, int32_t sock, char* buf, int len, double timeout) {
    if (sock == -1) return -WSAENOTSOCK;
    if (m.way == transfer_way::receive) clear_front(buf, len);
    const timeval limit = sock_timeval(timeout);
    set_timeout_option(sock, m.timeout_option, limit);
    const double start = sock_clock();
    if (len < 1 && m.empty == empty_request::at_once) return 0;

    const plat::socket_readiness want = m.way == transfer_way::send ? kWritable : kReadable;
    int moved = 0;
    for (;;) {
        if (m.waits)
            if (const int32_t w = wait_outcome(sock, want, limit); w < 0) return w;
        if (len < 1) return 0;
        const int r = m.way == transfer_way::send ? plat::send(sock, buf + moved, len - moved, 0)
                                                  : plat::recv(sock, buf + moved, len - moved, 0);
        if (r == 0) return moved;
        if (r < 0) return map_error(m.errors, SOCKERR_FAIL);
        moved += r;
        if (moved >= len || m.ends == ends_when::first_data) return moved;
        if (sock_clock() - start > timeout)
            return m.over_time == over_time_result::timed_out ? -WSAETIMEDOUT : moved;
    }
}

// The send members only read through the pointer.
char* send_buffer(const void* data) {
    return const_cast<char*>(static_cast<const char*>(data));
}

int32_t reserved_recv(int32_t sock, void* buf, int len) {
    if (sock == -1) return -WSAENOTSOCK;
    clear_front(buf, len);
    return SOCKERR_FAIL;
}

} // namespace

int32_t tcp_send(int32_t sock, const void* data, int len, double timeout) {
    return stream_transfer(kTcpSend, sock, send_buffer(data), len, timeout);
}
int32_t tcp_write(int32_t sock, const void* data, int len, double timeout) {
    return stream_transfer(kTcpSend, sock, send_buffer(data), len, timeout);
}
int32_t unix_send(int32_t sock, const void* data, int len, double timeout) {
    return stream_transfer(kUnixSend, sock, send_buffer(data), len, timeout);
}
int32_t tcp_send_nowait(int32_t sock, const void* data, int len, double timeout) {
    return stream_transfer(kTcpSendNowait, sock, send_buffer(data), len, timeout);
}

int32_t tcp_recv(int32_t sock, void* buf, int len, double timeout) {
    return stream_transfer(kTcpRecv, sock, static_cast<char*>(buf), len, timeout);
}
int32_t unix_recv(int32_t sock, void* buf, int len, double timeout) {
    return stream_transfer(kUnixRecv, sock, static_cast<char*>(buf), len, timeout);
}
int32_t tcp_recv_some(int32_t sock, void* buf, int len, double timeout) {
    return stream_transfer(kTcpRecvSome, sock, static_cast<char*>(buf), len, timeout);
}
int32_t tcp_recv_nowait(int32_t sock, void* buf, int len, double timeout) {
    return stream_transfer(kTcpRecvNowait, sock, static_cast<char*>(buf), len, timeout);
}

int32_t tcp_reserved_send_a(int32_t sock) {
    return sock == -1 ? -WSAENOTSOCK : SOCKERR_FAIL;
}
int32_t tcp_reserved_send_b(int32_t sock) {
    return sock == -1 ? -WSAENOTSOCK : SOCKERR_FAIL;
}
int32_t tcp_reserved_recv_a(int32_t sock, void* buf, int len) {
    return reserved_recv(sock, buf, len);
}
int32_t tcp_reserved_recv_b(int32_t sock, void* buf, int len) {
    return reserved_recv(sock, buf, len);
}
int32_t tcp_reserved_recv_c(int32_t sock, void* buf, int len) {
    return reserved_recv(sock, buf, len);
}
