/*
 * Reads an entry's owning user id with stat or lstat, and the process's effective user id.
 */
#include "platform/file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool entry_owner(const std::string& path, bool follow_link, uint32_t* owner) {
    struct stat st {};
    // lstat reports on the link itself rather than on its target.
    const int rc = follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return false;
    *owner = st.st_uid;
    return true;
}

uint32_t effective_user() {
    return ::geteuid();
}

} // namespace plat
