#pragma once
// Reading slots back from the module: one slot (ReadSlotFromModule), all slots (the menu's
// "Nahrát vše"), a channel's two slots (its "Stáhni kanál" button) or the slot of a
// pop-up's "Stáhnout". The bytes come in framed 256-byte blocks; the slot's phases are
// found in them, and A1's blocks carry the servo track in their first byte.

#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "transfer/TransferScope.h"

namespace transfer {

class ModuleRead : private TransferParts {
public:
    using TransferParts::TransferParts;

    // Failures are reported here. False when the slot failed: the module did not answer
    // as it should, and the handlers read no further slot.
    bool ReadSlotFromModule(int slot);

    void MIUploadallClick(platform::Control& sender);
    void AUploadClick(platform::Control& sender);
    void POUploadClick(platform::Control& sender);

private:
    void ReadAndShow(int slot, bool servoPoints);
    // Ends the read of a slot after `blocks` blocks arrived: one block of zeros after them,
    // and the slot's lengths from what its buffer holds.
    void TakeLengthsFromBytes(int slot, std::int64_t blocks, bool headerThreePhase);
    // A failure of the read of a slot: its dialog, and a note for the status bar.
    void Fail(int slot, std::string_view message, std::string_view cause);
    // Asks before slots with changes that are nowhere else are replaced; false: the user
    // said no.
    bool MayReplace(std::initializer_list<int> slots);
    void BeginHandler();
    // The status text of a handler's end, the slots it left unread named.
    void EndHandler();
    // Blocks of 256 bytes the module's memory holds (a last part block counted).
    std::int64_t MemoryBlocks() const;

    // A handler's read: a slot failed, so the later ones are left; the slots left so; and
    // the blocks the later slots may still take (-1: outside a handler).
    bool stopped_ = false;
    std::vector<int> unread_;
    std::int64_t blocksLeft_ = -1;
};

}  // namespace transfer
