// A long-running program's messages on standard output and standard error, written so that no
// thread ever waits for them, whatever the outputs are (a pipe nobody reads, a stopped
// terminal). Any thread hands over a whole line: it is queued, never written by the caller, so
// a caller may hold a lock others need. The owning thread writes what each output takes now
// (write_now) and waits for more room only inside its own wait, next to its signals.
//
// While an output takes nothing, up to kQueuedBytes of its lines wait; a line beyond that is
// dropped and counted, and once the output takes lines again one line says how many were
// dropped. An output that fails for good (its reader is gone) drops every later line. At the
// end (finish, or the destructor) the waiting lines get a short time and are then dropped.
#pragma once

#include "platform/event_wait.h"
#include "platform/inheriting_mutex.h"
#include "platform/nonblocking_output.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class message_log {
  public:
    enum class channel { out, err };
    static constexpr int kChannels = 2;
    // Lines waiting for one output: a few hundred messages.
    static constexpr size_t kQueuedBytes = size_t{64} << 10;
    // How long the waiting lines may take at the end before they are dropped.
    static constexpr std::chrono::milliseconds kEndBudget{100};

    // `program` starts every line ("rebound_exporter: ..."); `out` and `err` are the
    // descriptors of standard output and standard error.
    message_log(std::string program, int out, int err);
    ~message_log(); // finish(now + kEndBudget)
    message_log(const message_log&) = delete;
    message_log& operator=(const message_log&) = delete;

    // Any thread: queues "PROGRAM: TEXT\n" for the output. Never blocks on the output.
    void say(channel to, const std::string& text);

    // The owning thread's part. Readable when another thread queued a line since write_now().
    int wake_fd() const { return wake_.fd(); }
    // The output's descriptor to wait on for writability while lines wait for it, else -1.
    int waiting_fd(channel of) const;
    // Writes what the outputs take now, never waiting.
    void write_now();
    // Writes what the outputs take until `deadline`, then drops what is left.
    void finish(std::chrono::steady_clock::time_point deadline);

    uint64_t dropped(channel of) const;

  private:
    struct output {
        explicit output(int fd) : sink(fd) {}
        plat::nonblocking_output sink;
        // Shared with the other threads, under mutex_:
        std::deque<std::string> queue;
        size_t queued_bytes = 0;
        uint64_t dropped = 0;
        // The owning thread's own: the line on its way and how much of it is out.
        std::string writing;
        size_t written = 0;
        uint64_t dropped_told = 0;
        bool failed = false;
    };
    output& of(channel c) { return outputs_[static_cast<int>(c)]; }
    const output& of(channel c) const { return outputs_[static_cast<int>(c)]; }
    // Takes the next line into `writing`; false when there is none.
    bool next_line(output& o);
    void write_output(output& o);

    std::string program_;
    plat::wake_event wake_;
    mutable plat::inheriting_mutex mutex_; // the probing thread may be real-time
    output outputs_[kChannels];
};
