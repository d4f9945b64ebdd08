#pragma once
// What a write, a verify or a read did, slot by slot, as figures: the front ends (the
// window's handlers, the command line, the tests) decide from these and put them into
// words themselves. The transfers show nothing; progress goes to an observer.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/SampleDesc.h"

namespace transfer {

struct SlotOutcome {
    enum class Kind {
        // The slot went (or came) whole.
        Whole,
        // A write placed only At data bytes of it: the memory ran out in it.
        Cut,
        // A write emptied it: the memory ran out in an earlier slot.
        Emptied,
        // The module did not answer in time, after Bytes bytes of the slot.
        TimedOut,
        // The module's check byte after block At (1-based) was not the sum of what was sent.
        CheckByteWrong,
        // The port failed after Bytes bytes of the slot (the adapter was pulled).
        LineLost,
        // The module answered, but not as the protocol says (a read's block too many, cut
        // short, bytes outside a block).
        Damaged,
        // An earlier slot failed, so this one was not asked for.
        NotReached,
        // The channel's button function leaves this slot out of a read.
        Skipped,
    };
    Kind Result = Kind::NotReached;
    // Bytes sent after the slot's header (the end marker included), or received of it.
    std::int64_t Bytes = 0;
    // Cut: the data bytes the module keeps; CheckByteWrong: the block.
    std::int64_t At = 0;
    // A write's cut or emptying lost data the slot held.
    bool Loses = false;
    // Cut: a later slot loses data too.
    bool LaterLose = false;

    // The slot got through as the transfer meant it to (a planned cut or emptying included).
    bool Completed() const {
        return Result == Kind::Whole || Result == Kind::Cut || Result == Kind::Emptied ||
               Result == Kind::Skipped;
    }
    // The module's answer or the line failed the slot.
    bool Failed() const {
        return Result == Kind::TimedOut || Result == Kind::CheckByteWrong ||
               Result == Kind::LineLost || Result == Kind::Damaged;
    }
};

struct TransferOutcome {
    std::array<SlotOutcome, core::SlotCount> Slots{};  // A1 .. B2
    // The module's sizes leave no room for any slot: nothing was sent.
    bool Unusable = false;
    // The user did not let the read replace slots with unsaved changes: nothing was read.
    bool Declined = false;

    SlotOutcome& Of(int slot) { return Slots[static_cast<std::size_t>(slot - 1)]; }
    const SlotOutcome& Of(int slot) const { return Slots[static_cast<std::size_t>(slot - 1)]; }
    // The slot that failed (1..4), 0 when none did.
    int FailedSlot() const;
    // A slot lost data to a full memory (a write's cut or emptying, or a write refused).
    bool LostData() const;
    // Everything went as meant, with nothing lost.
    bool Ok() const { return FailedSlot() == 0 && !LostData() && !Declined; }
    bool LineLost() const {
        const int s = FailedSlot();
        return s != 0 && Of(s).Result == SlotOutcome::Kind::LineLost;
    }
};

// Where a transfer's progress goes: the window's gauge and status bar, the command line's
// progress lines. Bytes count as SlotOutcome::Bytes does; total is what the slot is meant to
// take (-1 while unknown).
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    // A write: the bytes it sends in all.
    virtual void TransferBegins(std::int64_t /*totalBytes*/) {}
    virtual void SlotBegins(int /*slot*/) {}
    virtual void Progress(int slot, std::int64_t bytes, std::int64_t total) = 0;
    virtual void SlotEnds(int /*slot*/, const SlotOutcome& /*outcome*/) {}
};

enum class Operation { Write, Verify, Read };

// The window's words for an outcome.
struct OutcomeTexts {
    // Each slot that failed or lost data, with its cause ("B1 – chyba CRC v bloku 3"), in
    // the order they happened; a read adds the slots it did not ask for after a failure.
    static std::vector<std::string> Failures(const TransferOutcome& outcome, Operation operation);
    // "Ok." when there are none, else the prefix and every failure.
    static std::string Status(std::string_view failurePrefix,
                              const std::vector<std::string>& failures);
    // The status after a lost port: "Spojení s Brio+ přerušeno!     A1, zapsáno 120 B".
    static std::string LineLost(const TransferOutcome& outcome, Operation operation);
    // "Zápis selhal:", "Čtení selhalo:", "Ověření selhalo:".
    static std::string_view FailurePrefix(Operation operation);
    // The status bar's text at the end: the lost line, or Status with the operation's own
    // failures and `more`.
    static std::string End(const TransferOutcome& outcome, Operation operation,
                           const std::vector<std::string>& more = {});
};

}  // namespace transfer
