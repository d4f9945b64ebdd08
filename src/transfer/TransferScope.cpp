#include "transfer/TransferScope.h"

#include <array>

#include "core/MessageTexts.h"
#include "core/SampleDesc.h"

namespace transfer {

TransferScope::TransferScope(platform::Application& app, linklayer::ModuleLink& link,
                             TransferControls& controls, TransferHooks& hooks,
                             std::function<std::string()> where)
    : app_(app),
      link_(link),
      c_(controls),
      hooks_(hooks),
      where_(std::move(where)),
      exceptionsAtStart_(std::uncaught_exceptions()) {
    app_.SetCursor(platform::Cursor::HourGlass);
    if (hooks_.StopAllTests) hooks_.StopAllTests();
    if (hooks_.LockUi) hooks_.LockUi();
}

TransferScope::~TransferScope() {
    const bool aborted = std::uncaught_exceptions() > exceptionsAtStart_;
    // What the transfer sent last without waiting for an answer (the end of a read) leaves
    // now: the serial component sends in runs. A failure here is the port's to report;
    // the transfer's end below still runs.
    try {
        link_.Flush();
    } catch (...) {
    }
    // Nothing here may throw while an abort unwinds: a second failure of the port is only
    // recorded by the component.
    try {
        link_.EndRead();
        if (aborted) {
            std::string text(PortLostText);
            if (where_) text += where_();
            c_.Status.SetSimpleText(text);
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

void TransferParts::NoteFailure(int slot, std::string_view cause) {
    failures_.push_back(std::string(SlotName(slot)) + " – " + std::string(cause));
}

std::string TransferParts::WhereText() const {
    if (whereSlot_ == 0) return {};
    std::string text(SlotName(whereSlot_));
    if (whereBytes_ >= 0)
        text += ", " +
                (whereWrites_ ? std::string(core::texts::CauseWritten1) + " " : std::string()) +
                std::to_string(whereBytes_) + " B";
    return text;
}

std::string TransferParts::EndText(std::string_view failurePrefix) const {
    if (failures_.empty()) return std::string(core::texts::Ok1);
    std::string text(failurePrefix);
    for (std::size_t i = 0; i < failures_.size(); ++i)
        text += (i == 0 ? " " : "; ") + failures_[i];
    return text;
}

void TransferParts::ShowEnd(std::string_view failurePrefix) {
    c_.Status.SetSimpleText(EndText(failurePrefix));
}

void ShowProgressStart(TransferControls& c) {
    c.ProgGroup.SetCaption(std::string(core::texts::Fort1));
    c.Gauge.SetProgress(0);
    c.Gauge.SetForeColor(platform::colors::BtnText);
}

}  // namespace transfer
