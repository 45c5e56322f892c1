/*
 * Draws the run's progress bar through print_progressbar on the stream given at construction.
 * run_started records the start stamp, iteration_done decides whether a frame is due, and draw
 * renders either the elapsed time or the iteration count and remembers that frame. finish redraws
 * a time-limited bar with the current clock and ends its line.
 */
#include "tools/run_progress.h"

#include "platform/standard_descriptors.h"
#include "platform/terminal.h"
#include "util/progress.h"
#include "util/timestamp.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 40;
constexpr double kFrameInterval = 0.1; // seconds
constexpr double kMillisPerSecond = 1000;

} // namespace

bool run_progress_wanted() {
    return plat::is_terminal(plat::kStandardError) && !plat::is_terminal(plat::kStandardOutput);
}

void run_progress_bar::run_started(const rebound_run_start& e) {
    start_ = e.start_stamp;
}

void run_progress_bar::iteration_done(int32_t done, int32_t total) {
    const double now = get_timestamp();
    // The first frame and the one where done reaches total are always drawn; other frames are
    // drawn only 0.1 s after the last. For example, frames due at 1.00 s and 1.05 s draw only the
    // first.
    if (drawn_ && done < total && now - last_frame_ < kFrameInterval) return;
    draw(done, total, now);
}

void run_progress_bar::draw(int32_t done, int32_t total, double now) {
    char count[64];
    if (duration_ > 0) {
        const double elapsed = now - start_;
        std::snprintf(count, sizeof count, "%d probes, %.1f/%.1f s", done, elapsed, duration_);
        // The drain may run past the duration: the bar stops at full.
        const double shown = std::min(elapsed, duration_);
        // Milliseconds give the bar an integer scale: 1.25 s of 60 s passes 1250 of 60000.
        print_progressbar("reboundcli", count, static_cast<int>(shown * kMillisPerSecond),
                          static_cast<int>(duration_ * kMillisPerSecond), kBarWidth, out_);
    } else {
        std::snprintf(count, sizeof count, "%d/%d", done, total);
        print_progressbar("reboundcli", count, done, total, kBarWidth, out_);
    }
    // finish redraws with these counts, since it gets no counts of its own.
    last_done_ = done;
    last_total_ = total;
    last_frame_ = now;
    drawn_ = true;
}

void run_progress_bar::finish() {
    if (!drawn_) return;
    // A run limited by time shows where the clock stood at its end (full after the duration).
    if (duration_ > 0) draw(last_done_, last_total_, get_timestamp());
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_ = false;
}
