/*
 * Sets the process-wide SIGPIPE action to ignored, or back to the default.
 */
#include "platform/broken_pipe.h"

#include <csignal>

namespace plat {

void ignore_broken_pipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

void default_broken_pipe() {
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace plat
