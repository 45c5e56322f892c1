/*
 * Reads the device and inode numbers of an open descriptor with fstat, widened to 64 bits.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace plat {

bool identity_of(int fd, file_identity* out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    *out = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

} // namespace plat
