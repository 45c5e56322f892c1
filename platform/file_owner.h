// Who owns a file system entry, and who this process acts as: what the kernel's rule for
// following symbolic links in shared directories is decided on.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The owner of the entry at `path`: the link itself when `path` is a symbolic link and
// `follow_link` is false. False when the entry cannot be read.
bool entry_owner(const std::string& path, bool follow_link, uint32_t* owner);

// The user id this process's file accesses are checked against.
uint32_t effective_user();

} // namespace plat
