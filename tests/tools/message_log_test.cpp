// message_log with an output that takes nothing: lines handed over from another thread never
// wait; those beyond the bound are dropped and counted; once the output takes bytes again, the
// kept lines come out whole and in order, then one line with the number dropped.
#include "tools/message_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Far more lines of this kind than message_log::kQueuedBytes holds.
constexpr int kLines = 10'000;

} // namespace

TEST(MessageLog, AFullOutputDropsAndCountsWithoutWaiting) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    // Whole lines of filler (a pipe takes a write of one page whole or not at all) until full.
    const std::string filler = std::string(4095, 'x') + "\n";
    ASSERT_EQ(::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
    while (::write(pipe_fds[1], filler.data(), filler.size()) > 0) {
    }

    std::string got;
    std::thread reader;
    {
        message_log log("t", pipe_fds[1], pipe_fds[1]);
        std::thread sayer([&] {
            for (int i = 0; i < kLines; ++i)
                log.say(message_log::channel::err, "line " + std::to_string(i));
        });
        sayer.join(); // returns although the pipe takes nothing
        log.write_now();
        const uint64_t dropped = log.dropped(message_log::channel::err);
        EXPECT_GT(dropped, 0u);
        EXPECT_LT(dropped, uint64_t(kLines));

        reader = std::thread([&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
                got.append(buffer, size_t(n));
        });
        // A bound for a failing test only: with the reader there, everything goes out at once.
        log.finish(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        EXPECT_EQ(log.dropped(message_log::channel::err), dropped);
    }
    ::close(pipe_fds[1]);
    reader.join();
    ::close(pipe_fds[0]);

    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
        if (got[at] != 'x') lines.push_back(got.substr(at, end - at));
    EXPECT_EQ(got.back(), '\n');
    ASSERT_GE(lines.size(), 2u);
    const size_t kept = lines.size() - 1;
    for (size_t i = 0; i < kept; ++i)
        ASSERT_EQ(lines[i], "t: line " + std::to_string(i));
    EXPECT_EQ(lines.back(), "t: " + std::to_string(kLines - kept) +
                                " messages dropped while standard error took nothing");
}
