/*
 * map_error feeds the latest platform error to map_code, which stores it in errno and returns the
 * first matching entry's result, else the fallback.
 */
#include "net/error_map.h"

#include "platform/socket_api.h"

#include <cerrno>

namespace net_detail {

int map_error(accepted_errors accepted, int fallback) {
    return map_code(plat::last_socket_error(), accepted, fallback);
}

int map_code(int code, accepted_errors accepted, int fallback) {
    errno = code;
    for (const accepted_error& entry : accepted)
        if (entry.code == code) return entry.result;
    return fallback;
}

} // namespace net_detail
