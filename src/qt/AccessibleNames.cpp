/*
 * Builds screen-reader names from a control's kind and its model name. Paint boxes and track bars
 * get a numbered name from the slot prefix or the trailing digits. Gauges are named by their
 * parent group's caption. Test buttons read their caption plus their slot. Every other kind gets
 * an empty name, so its caption speaks.
 */
#include "qt/AccessibleNames.h"

#include <QRegularExpression>

#include "core/MessageTexts.h"
#include "platform/Controls.h"
#include "platform/PaintBox.h"
#include "qt/QtTexts.h"

namespace qt {

namespace {

// The slot ("A1".."B2") or servo point number that the window's control names carry.
QString SlotOf(const std::string& name) {
    // Anchored at the start: "B2Test" yields "B2", while "C1Test" or "xA1" yields nothing.
    static const QRegularExpression slot(QStringLiteral("^([AB][12])"));
    const auto match = slot.match(QString::fromStdString(name));
    return match.hasMatch() ? match.captured(1) : QString();
}

QString TrailingNumber(const std::string& name) {
    // Only digits at the very end count: "Servo12" yields "12", and "Servo12a" yields empty.
    static const QRegularExpression number(QStringLiteral("(\\d+)$"));
    const auto match = number.match(QString::fromStdString(name));
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

QString OwnAccessibleName(const platform::Control& control) {
    if (dynamic_cast<const platform::PaintBox*>(&control)) {
        const QString slot = SlotOf(control.Name());
        // A name without a slot falls back to a fixed text, never an empty name.
        return slot.isEmpty() ? QString::fromUtf8(messages::SlotWave1) : messages::SlotWave(slot);
    }
    if (dynamic_cast<const platform::TrackBar*>(&control)) {
        const QString point = TrailingNumber(control.Name());
        return point.isEmpty() ? QString::fromUtf8(messages::ServoPoint1)
                               : messages::ServoPoint(point);
    }
    if (dynamic_cast<const platform::Gauge*>(&control)) return GaugeName(control);
    // A test button names its slot; its caption stays the window's.
    if (dynamic_cast<const platform::Button*>(&control)) {
        const QString slot = SlotOf(control.Name());
        // Only a name that is exactly the slot plus "Test" qualifies: "A1Test" reads as the
        // simplified caption, a space and "A1", while "A1TestX" gets empty.
        if (!slot.isEmpty() && control.Name() == slot.toStdString() + "Test")
            return QString::fromStdString(static_cast<const platform::Button&>(control).Caption())
                       .simplified() +
                   QChar(' ') + slot;
    }
    return {};
}

QString GaugeName(const platform::Control& gauge) {
    const auto* group = dynamic_cast<const platform::GroupBox*>(gauge.Parent());
    if (group && group->Caption() == core::texts::Fort1)
        return QString::fromUtf8(messages::TransferGauge1);
    return QString::fromUtf8(messages::MemoryGauge1);
}

}  // namespace qt
