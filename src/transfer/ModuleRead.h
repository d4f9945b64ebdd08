#pragma once
// Reading slots back from the module: all slots (ReadAll, and the menu's "Nahrát vše"), a
// channel's two slots (its "Stáhni kanál" button) or the slot of a pop-up's "Stáhnout". The bytes
// come in framed 256-byte blocks; the slot's phases are found in them, and A1's blocks carry the
// servo track in their first byte.

#include <functional>
#include <initializer_list>

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "transfer/TransferScope.h"

namespace transfer {

class ModuleRead : private TransferParts {
public:
    using TransferParts::TransferParts;

    // "Nahrát vše" without its question: A1, A2, B1 and B2 (a channel's second slot not with
    // the button function A1's or B1's header gives). Progress to the observer (may be
    // null); shows nothing. A slot that fails ends the read: the later ones are NotReached.
    TransferOutcome ReadAll(TransferObserver* observer = nullptr);

    // The slots in order, each shown in the window as it is read (servo points for A1 and
    // A2 with servoPoints); a failure ends the read. Slots not named are Skipped. Asks
    // nothing and shows nothing else.
    TransferOutcome ReadSlots(std::initializer_list<int> slots, bool servoPoints,
                              TransferObserver* observer = nullptr);

    void MIUploadallClick(platform::Control& sender);
    void AUploadClick(platform::Control& sender);
    void POUploadClick(platform::Control& sender);

private:
    // One slot's read into the program state; a failure of the module's answers is the
    // slot's outcome.
    void ReadSlot(int slot, SlotOutcome& outcome, TransferObserver* observer);
    // Ends the read of a slot after `blocks` blocks arrived: one block of zeros after them,
    // and the slot's lengths from what its buffer holds.
    void TakeLengthsFromBytes(int slot, std::int64_t blocks, bool headerThreePhase);
    // Asks before slots with changes that are nowhere else are replaced; false: the user
    // said no.
    bool MayReplace(std::initializer_list<int> slots);
    // Blocks of 256 bytes the module's memory holds (a last part block counted).
    std::int64_t MemoryBlocks() const;
    // A handler's read in the window.
    void ReadInWindow(std::initializer_list<int> slots, bool servoPoints,
                      std::function<void()> onEnd = {});

    // The blocks the later slots of a read may still take.
    std::int64_t blocksLeft_ = 0;
};

}  // namespace transfer
