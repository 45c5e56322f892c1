// Appending to a log file that is kept to a bounded size: each call opens the file, writes its
// bytes and closes it again, so they are on disk when it returns, and a file they would take
// past its limit is first moved aside to a second name, which keeps at most one older file.
#pragma once

#include <cstddef>

namespace plat {

// Appends `length` bytes to the file at `path` (created when missing) in unbuffered writes.
// When `path` is a regular file that is not empty and the bytes would take it past `limit`, it
// is first renamed to `previous` (replacing what was there) and a new file started; a rename
// that fails keeps appending. Never waits: a FIFO without a reader in the file's place is
// skipped. False when the file could not be opened or took less than every byte.
bool rotating_append(const char* path, const char* previous, size_t limit, const char* bytes,
                     size_t length);

} // namespace plat
