// What a write to a pipe or socket whose reader has gone does to the process (SIGPIPE).
#pragma once

namespace plat {

// The write fails with EPIPE instead of ending the process.
void ignore_broken_pipe();

// The default action again: such a write ends the process, as a program started from a shell
// expects. Async-signal-safe, for a child between fork and exec.
void default_broken_pipe();

} // namespace plat
