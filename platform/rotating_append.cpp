/*
 * Appends to a log by opening it on each call; open_rotated decides before the write whether the
 * file must first be renamed aside.
 */
#include "platform/rotating_append.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// O_NONBLOCK makes opening a FIFO with no reader fail instead of wait; O_NOCTTY keeps a terminal
// at that path from becoming the controlling terminal.
constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr mode_t kMode = 0666; // narrowed by the umask

int open_rotated(const char* path, const char* previous, size_t limit, size_t length) {
    const int fd = ::open(path, kFlags, kMode);
    if (fd < 0) return -1;
    struct stat st {};
    // With limit 1000, a 900-byte file takes a 100-byte append as it is, while 101 bytes rotate
    // it. An empty file is never rotated, so one append larger than the limit still goes in.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        size_t(st.st_size) + length <= limit)
        return fd;
    ::close(fd);
    ::rename(path, previous);
    // The rename result is ignored; if the rename failed, this reopens the same file and the
    // append goes on there.
    return ::open(path, kFlags, kMode);
}

} // namespace

bool rotating_append(const char* path, const char* previous, size_t limit, const char* bytes,
                     size_t length) {
    const int fd = open_rotated(path, previous, limit, length);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done == length;
}

} // namespace plat
