#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>

#include "transfer/TransferOutcome.h"

namespace app {

// The progress of a transfer on the error stream, one line per slot, from the transfer's
// own figures. On a terminal the slot's line is redrawn with a bar, the bytes and the rate;
// otherwise each slot gets one plain line when it is done. A slot that failed says so.
class CliProgress : public transfer::TransferObserver {
public:
    // Bytes a slot that got through turned out to have (a read's sound); without it, what
    // the transfer meant it to take.
    using DoneFunction = std::function<std::int64_t(int slot)>;

    CliProgress(std::ostream& err, bool terminal, DoneFunction done = {});

    void SlotBegins(int slot) override;
    void Progress(int slot, std::int64_t bytes, std::int64_t total) override;
    void SlotEnds(int slot, const transfer::SlotOutcome& outcome) override;
    // Ends the line of a slot the transfer left without its end (the port failed in it).
    void Finish(const transfer::TransferOutcome& outcome);

private:
    void Draw(bool final, bool shortEnd);

    std::ostream& err_;
    bool terminal_;
    DoneFunction done_;
    int slot_ = 0;
    std::int64_t bytes_ = 0;
    std::int64_t total_ = -1;
    // The bar is redrawn when its figure changes, not for every byte.
    int drawn_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace app
