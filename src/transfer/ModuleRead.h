#pragma once
// Reading slots back from the module: one slot (ReadSlotFromModule), all slots (the menu's
// "Nahrát vše"), a channel's two slots (its "Stáhni kanál" button) or the slot of a
// pop-up's "Stáhnout". The bytes come in framed 256-byte blocks; the slot's phases are
// found in them, and A1's blocks carry the servo track in their first byte.

#include "core/ProgramState.h"
#include "link/ModuleLink.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "transfer/TransferScope.h"

namespace transfer {

class ModuleRead : private TransferParts {
public:
    using TransferParts::TransferParts;

    // Failures are reported here; the callers go on with their next step in any case.
    void ReadSlotFromModule(int slot);

    void MIUploadallClick(platform::Control& sender);
    void AUploadClick(platform::Control& sender);
    void POUploadClick(platform::Control& sender);

private:
    void ReadAndShow(int slot, bool servoPoints);
    // The slot's lengths from what its buffer holds after `blocks` blocks arrived.
    void TakeLengthsFromBytes(int slot, std::int64_t blocks, bool headerThreePhase);
};

}  // namespace transfer
