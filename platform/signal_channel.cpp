/*
 * Blocks the given signals in the calling thread and opens a non-blocking signalfd on them; take()
 * reads one record at a time.
 */
#include "platform/signal_channel.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace plat {

signal_channel::signal_channel(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals)
        sigaddset(&set, s);
    // If blocking fails, fd_ stays -1 and valid() is false.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

signal_channel::~signal_channel() {
    if (fd_ >= 0) ::close(fd_);
}

int signal_channel::take() {
    signalfd_siginfo info;
    // A short or failed read, including the case where none is pending, gives 0, which names no
    // signal.
    if (fd_ < 0 || ::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

} // namespace plat
