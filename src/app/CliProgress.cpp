/*
 * Shows one transfer slot at a time on the error stream. SlotBegins resets the counters and starts
 * the clock, Progress updates them and redraws only when the shown figure moves, and SlotEnds or
 * Finish draws the last line and sets slot_ back to 0. On a terminal each draw rewrites the same
 * line with a carriage return and an erase-to-end escape. Otherwise only the final draw prints a
 * line. Calls naming any slot other than the current one are ignored.
 */
#include "app/CliProgress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/CliMessages.h"
#include "core/SampleDesc.h"

namespace app {

namespace {

// Characters in the bar: with 512 of 2048 bytes, Draw fills 30*512/2048 = 7 of them.
constexpr int BarWidth = 30;

// Below 1024 it gives whole bytes, otherwise KiB with one decimal, so 1536 gives "1.5 KiB".
std::string Size(double bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
    return text;
}

}  // namespace

CliProgress::CliProgress(std::ostream& err, bool terminal, DoneFunction done)
    : err_(err), terminal_(terminal), done_(std::move(done)) {}

void CliProgress::SlotBegins(int slot) {
    slot_ = slot;
    bytes_ = 0;
    total_ = -1;
    drawn_ = -1;
    start_ = std::chrono::steady_clock::now();
    if (terminal_) Draw(false, false);
}

void CliProgress::Progress(int slot, std::int64_t bytes, std::int64_t total) {
    if (slot != slot_) return;
    bytes_ = bytes;
    total_ = total;
    if (!terminal_) return;
    // A redraw for every whole percent (or every block while the total is unknown).
    const int figure = total > 0
                           ? static_cast<int>(std::min<std::int64_t>(bytes * 100 / total, 100))
                           : static_cast<int>(bytes / 256);
    // For example, 512 of 2048 bytes gives 25, and with no total 1000 bytes gives 3; a repeat of
    // the last figure skips the redraw.
    if (figure == drawn_) return;
    drawn_ = figure;
    Draw(false, false);
}

void CliProgress::SlotEnds(int slot, const transfer::SlotOutcome& outcome) {
    if (slot != slot_) return;
    // A failed slot shows the bytes it moved. A completed one takes done_'s figure when it is set,
    // else the known total, else the outcome's bytes.
    bytes_ = outcome.Failed() ? outcome.Bytes
             : done_          ? done_(slot)
             : total_ >= 0    ? total_
                              : outcome.Bytes;
    Draw(true, outcome.Failed());
    slot_ = 0;
}

void CliProgress::Finish(const transfer::TransferOutcome& outcome) {
    // A slot_ of 0 means no slot is open, so a slot that SlotEnds already closed is not drawn
    // twice.
    if (slot_ == 0) return;
    const transfer::SlotOutcome& o = outcome.Of(slot_);
    if (o.Completed() || o.Failed()) {
        SlotEnds(slot_, o);
        return;
    }
    // Ended from outside (Ctrl+C): as far as it got.
    Draw(true, true);
    slot_ = 0;
}

void CliProgress::Draw(bool final, bool shortEnd) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string rate =
        seconds > 0 ? Size(static_cast<double>(bytes_) / seconds) + "/s" : std::string();
    const std::string name = core::SlotNames[static_cast<std::size_t>(slot_ - 1)];
    if (!terminal_) {
        err_ << name << ": " << Size(static_cast<double>(bytes_)) << ", " << rate
             << (shortEnd ? std::string(", ") + messages::Unfinished : std::string()) << '\n';
        return;
    }
    int fraction = 0;
    if (final && !shortEnd)
        fraction = BarWidth;
    else if (total_ > 0)
        fraction = static_cast<int>(BarWidth * bytes_ / total_);
    fraction = std::clamp(fraction, 0, BarWidth);
    err_ << '\r' << name << " [" << std::string(static_cast<std::size_t>(fraction), '#')
         << std::string(static_cast<std::size_t>(BarWidth - fraction), '.') << "] "
         << Size(static_cast<double>(bytes_)) << "  " << rate
         << (shortEnd ? std::string("  ") + messages::Unfinished : std::string()) << "\033[K";
    if (final) err_ << '\n';
    err_.flush();
}

}  // namespace app
