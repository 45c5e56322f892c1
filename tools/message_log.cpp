/*
 * Any thread queues whole lines under mutex_ and sets wake_. The owning thread's write_now moves
 * one line at a time into output::writing and pushes it through the nonblocking sink, taking the
 * lock only to pop or count. waiting_fd tells the owner which outputs to wait on for room. finish
 * repeats write_now and waits until nothing waits or the deadline passes, then counts what is left
 * as dropped.
 */
#include "tools/message_log.h"

#include <mutex>

namespace {

constexpr const char* kChannelNames[message_log::kChannels] = {"standard output",
                                                               "standard error"};

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A past deadline yields 0, which finish takes as time up.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

message_log::message_log(std::string program, int out, int err)
    : program_(std::move(program)), outputs_{output(out), output(err)} {}

message_log::~message_log() {
    finish(std::chrono::steady_clock::now() + kEndBudget);
}

void message_log::say(channel to, const std::string& text) {
    std::string line = program_ + ": " + text + "\n";
    {
        const std::lock_guard lock(mutex_);
        output& o = of(to);
        // The bound counts the prefix and newline too; a single line longer than kQueuedBytes is
        // dropped even into an empty queue.
        if (o.queued_bytes + line.size() > kQueuedBytes) {
            ++o.dropped;
            return;
        }
        o.queued_bytes += line.size();
        o.queue.push_back(std::move(line));
    }
    // Set after the lock is released, so the owner woken by it can take the lock at once.
    wake_.set();
}

int message_log::waiting_fd(channel c) const {
    const output& o = of(c);
    if (o.failed) return -1;
    // writing belongs to the owning thread alone, so it is read here without the lock.
    if (!o.writing.empty()) return o.sink.wait_fd();
    const std::lock_guard lock(mutex_);
    // Drops not yet reported also need writability, so the notice line can go out.
    return !o.queue.empty() || o.dropped > o.dropped_told ? o.sink.wait_fd() : -1;
}

bool message_log::next_line(output& o) {
    std::string notice;
    {
        const std::lock_guard lock(mutex_);
        if (!o.queue.empty()) {
            o.writing = std::move(o.queue.front());
            o.queue.pop_front();
            o.queued_bytes -= o.writing.size();
            o.written = 0;
            return true;
        }
        if (o.dropped == o.dropped_told) return false;
        notice = std::to_string(o.dropped - o.dropped_told);
        // Recorded as told when the notice is built, so each drop is reported once.
        o.dropped_told = o.dropped;
    }
    // The queue has gone out: say what did not fit into it.
    const int index = &o == &outputs_[0] ? 0 : 1;
    o.writing = program_ + ": " + notice + " messages dropped while " + kChannelNames[index] +
                " took nothing\n";
    o.written = 0;
    return true;
}

void message_log::write_output(output& o) {
    while (!o.failed && (!o.writing.empty() || next_line(o))) {
        const long n =
            o.sink.write_some(o.writing.data() + o.written, o.writing.size() - o.written);
        if (n < 0) {
            o.failed = true; // for good: every later line is dropped
            break;
        }
        // The partly written line stays in writing with its offset, and the next call resumes it.
        if (n == 0) return; // full: the rest waits for room
        o.written += size_t(n);
        if (o.written == o.writing.size()) o.writing.clear();
    }
    if (o.failed) {
        const std::lock_guard lock(mutex_);
        // After a failure nothing more is written, so the queued lines count as dropped and no
        // notice follows.
        o.dropped += o.queue.size();
        o.queue.clear();
        o.queued_bytes = 0;
        o.writing.clear();
    }
}

void message_log::write_now() {
    // Cleared before writing, so a line queued during the writes sets it again and is not missed.
    wake_.clear();
    for (output& o : outputs_)
        write_output(o);
}

void message_log::finish(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        write_now();
        plat::wait_item items[kChannels];
        bool waiting = false;
        for (int i = 0; i < kChannels; ++i) {
            items[i].fd = waiting_fd(static_cast<channel>(i));
            items[i].write = true;
            waiting = waiting || items[i].fd >= 0;
        }
        const int left = milliseconds_until(deadline);
        if (!waiting || left == 0) break;
        plat::wait_any(items, kChannels, left);
    }
    const std::lock_guard lock(mutex_);
    for (output& o : outputs_) {
        // The line partly written is cleared without being counted; only whole queued lines add to
        // dropped.
        o.dropped += o.queue.size();
        o.queue.clear();
        o.queued_bytes = 0;
        o.writing.clear();
    }
}

uint64_t message_log::dropped(channel c) const {
    const std::lock_guard lock(mutex_);
    return of(c).dropped;
}
