#pragma once
// Checking what the module holds against what a write of the current slots sends
// ("Ověřit zápis"): every slot is read back into a scratch buffer of its own and compared
// with the slot's header and bytes as the write would send them, on the write's address
// plan. The slots, their buffers, the servo track and the A1 output selector are only
// read: a verify changes nothing the window shows but the progress and the status bar.

#include <array>
#include <cstdint>
#include <string>

#include "core/MemoryPlan.h"
#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "transfer/TransferScope.h"

namespace transfer {

struct SlotVerdict {
    enum class Kind {
        Match,
        // Field names the header field; Expected and Found are its values.
        HeaderDiffers,
        // Address is the module address of the first byte that differs.
        DataDiffers,
        // A write would not reach this slot: the memory runs out in an earlier one. A slot
        // that holds nothing loses nothing by it.
        NotWritten,
        // The slot holds data that a write cannot place whole: the memory runs out in it or
        // before it.
        DoesNotFit,
        // The module's read of the slot does not end where its bytes do: its blocks keep
        // announcing more.
        ReadNeverEnds,
        // The verify ended before this slot.
        NotChecked,
    };
    Kind Result = Kind::NotChecked;
    std::string Field;
    std::int64_t Address = 0;
    std::int64_t Expected = 0;
    std::int64_t Found = 0;
};

// One line of the result, "A1: souhlasí" or what differs, in Czech.
std::string VerdictText(int slot, const SlotVerdict& verdict);

struct VerifyOutcome {
    // How the reads went: a slot whose read failed ends the verify (the later slots are
    // NotReached); a slot a write would not reach is Emptied, one it would cut is Cut.
    TransferOutcome Reads;
    // What each slot holds against what a write would send; NotChecked past a failure.
    std::array<SlotVerdict, core::SlotCount> Verdicts{};  // A1 .. B2

    // The verify ran to its end.
    bool Completed() const { return Reads.FailedSlot() == 0; }
    // True when every slot matches, or holds nothing and lies past what a write reaches.
    bool AllMatch() const;
};

class ModuleVerify : private TransferParts {
public:
    using TransferParts::TransferParts;

    using Verdicts = std::array<SlotVerdict, core::SlotCount>;  // A1 .. B2

    // Reads the four slots back and compares them; shows nothing.
    VerifyOutcome Verify(TransferObserver* observer = nullptr);
    // What the last verify found.
    const VerifyOutcome& Last() const { return last_; }

    // The menu item: Verify, then one dialog with a line per slot.
    void MIVerifyClick(platform::Control& sender);

private:
    // Fills the slot's verdict, or its outcome's failure.
    void VerifySlot(int slot, const core::SlotPlacement& placement, SlotVerdict& verdict,
                    SlotOutcome& outcome, TransferObserver* observer);

    VerifyOutcome last_;
};

}  // namespace transfer
