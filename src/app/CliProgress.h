#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/Controls.h"

namespace app {

// The progress of a transfer on the error stream, one line per slot. It watches the
// window's status bar (which names the slot a transfer works on) and its gauge. On a
// terminal the slot's line is redrawn with a bar, the bytes and the rate; otherwise each
// slot gets one plain line when it is done.
class CliProgress {
public:
    // Bytes of a slot, and whether the gauge counts over the whole write rather than the slot.
    struct SlotPlan {
        std::int64_t Bytes = -1;  // unknown while it runs: -1
        std::int64_t Before = 0;  // with WholeWrite: bytes of the slots before it
        std::int64_t Total = 0;   // with WholeWrite: the gauge's 100 %
        bool WholeWrite = false;
    };
    using PlanFunction = std::function<SlotPlan(int slot)>;
    // Bytes the slot turned out to have, asked when its line is finished.
    using DoneFunction = std::function<std::int64_t(int slot)>;

    CliProgress(platform::StatusBar& status, platform::Gauge& gauge, std::ostream& err,
                bool terminal, PlanFunction plan, DoneFunction done);
    ~CliProgress();
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;

    // Ends the line of the slot in progress, if any.
    void Finish();

private:
    void StatusChanged();
    void GaugeChanged();
    void Draw(bool final);
    std::int64_t BytesNow() const;

    platform::StatusBar& status_;
    platform::Gauge& gauge_;
    std::ostream& err_;
    bool terminal_;
    PlanFunction plan_;
    DoneFunction done_;
    int statusId_ = 0;
    int gaugeId_ = 0;
    int slot_ = 0;
    SlotPlan current_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace app
