// Which file an open descriptor refers to: the device and inode pair the kernel tells it by, so
// a caller can notice that a descriptor number now names another file (an output redirected
// while the program runs).
#pragma once

#include <cstdint>

namespace plat {

struct file_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const file_identity&) const = default;
};

// The identity of what `fd` refers to; false when `fd` is not open.
bool identity_of(int fd, file_identity* out);

} // namespace plat
