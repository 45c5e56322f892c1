/*
 * Translates socket errno values into the Windows Sockets numbering and gives each code a name and
 * a text, all through one table generated from REBOUND_SOCKET_ERRORS. Lookups scan the table in
 * list order; values absent from it keep their errno meaning.
 */
#include "platform/socket_errors.h"

#include <cstring>

namespace plat {
namespace {

struct error_row {
    int code;
    int posix;
    const char* name;
};

constexpr error_row kRows[] = {
#define REBOUND_SOCKET_ERROR_ROW(name, posix, code) {code, posix, #name},
    REBOUND_SOCKET_ERRORS(REBOUND_SOCKET_ERROR_ROW)
#undef REBOUND_SOCKET_ERROR_ROW
};

const error_row* by_code(int code) {
    for (const auto& row : kRows)
        if (row.code == code) return &row;
    return nullptr;
}

} // namespace

int translate_errno(int err, would_block_means again) {
    // EAGAIN and EWOULDBLOCK are one value on Linux; which code it is depends on the socket.
    if (err == EAGAIN || err == EWOULDBLOCK)
        return again == would_block_means::timed_out ? WSAETIMEDOUT : WSAEWOULDBLOCK;
    for (const auto& row : kRows)
        if (row.posix == err) return row.code;
    return err;
}

std::string error_text(int code) {
    const error_row* row = by_code(code);
    // A socket code borrows its errno's text, so WSAETIMEDOUT reads as strerror(ETIMEDOUT); any
    // other value is taken as an errno.
    return std::strerror(row ? row->posix : code);
}

const char* error_name(int code) {
    const error_row* row = by_code(code);
    return row ? row->name : nullptr;
}

} // namespace plat
