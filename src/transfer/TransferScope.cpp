#include "transfer/TransferScope.h"

#include <array>

#include "core/MessageTexts.h"
#include "core/SampleDesc.h"

namespace transfer {

TransferScope::TransferScope(platform::Application& app, TransferControls& controls,
                             TransferHooks& hooks)
    : app_(app), c_(controls), hooks_(hooks) {
    app_.SetCursor(platform::Cursor::HourGlass);
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    if (hooks_.LockUi) hooks_.LockUi();
}

TransferScope::~TransferScope() {
    // Nothing here may throw while an abort unwinds.
    try {
        if (lostLine_) {
            c_.Status.SetSimpleText(*lostLine_);
            if (hooks_.ShowMemoryUsage) hooks_.ShowMemoryUsage();
        } else if (hooks_.ShowMemoryFigures) {
            hooks_.ShowMemoryFigures();
        }
        if (OnEnd) OnEnd();
        if (hooks_.UnlockUi) hooks_.UnlockUi();
    } catch (...) {
    }
    app_.SetCursor(platform::Cursor::Default);
}

void TransferParts::EndLink() noexcept {
    // What the transfer sent last without waiting for an answer (the end of a read) leaves
    // now: the serial component sends in runs. A failure here is the port's to report.
    try {
        link_.Flush();
    } catch (...) {
    }
    try {
        link_.EndRead();
    } catch (...) {
    }
}

std::string_view SlotName(int slot) {
    return slot >= 1 && slot <= core::SlotCount
               ? core::SlotNames[static_cast<std::size_t>(slot - 1)]
               : "?";
}

std::string_view ReadingText(int slot) {
    static constexpr std::array<std::string_view, 5> texts = {
        "", core::texts::LeseA1, core::texts::LeseA2, core::texts::LeseB1, core::texts::LeseB2};
    return texts[static_cast<std::size_t>(slot >= 1 && slot <= core::SlotCount ? slot : 0)];
}

void ShowProgressStart(TransferControls& c) {
    c.ProgGroup.SetCaption(std::string(core::texts::Fort1));
    c.Gauge.SetProgress(0);
    c.Gauge.SetForeColor(platform::colors::BtnText);
}

}  // namespace transfer
