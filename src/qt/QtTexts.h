#pragma once
// Every text the Qt view adds of its own: the accessible names and descriptions it gives
// controls that have no caption to be read by (waveforms, servo points, the gauges, the
// status bar, the views of the phases dialog) and the phases dialog's help line. The
// captions, hints and messages it shows come from the window model and the layers' catalogs.
// A name with a slot or point after it is a function that builds it. Blanks belong to the
// texts.

#include <QString>

namespace qt::messages {

// A slot's waveform, with the slot ("A1") when the control's name carries one.
inline constexpr char SlotWave1[] = "Průběh vzorku";
inline QString SlotWave(const QString& slot) {
    return QString::fromUtf8(SlotWave1) + QChar(' ') + slot;
}
// A servo slider, with its point's number when the control's name carries one.
inline constexpr char ServoPoint1[] = "Bod serva";
inline QString ServoPoint(const QString& point) {
    return QString::fromUtf8(ServoPoint1) + QChar(' ') + point;
}
// The gauge under the transfer's progress caption (Fort1), and the memory gauge.
inline constexpr char TransferGauge1[] = "Průběh přenosu";
inline constexpr char MemoryGauge1[] = "Využití paměti";
inline constexpr char StatusBar1[] = "Stavový řádek";

// The phases of one recording.
inline constexpr char RecordingView1[] = "Průběh nahrávky";
inline constexpr char SeamView1[] = "Šev smyčky";
inline constexpr char SplitHelp1[] =
    "Značky posunete myší nebo šipkami (se Shiftem o 10 ms); S a E vybere začátek nebo konec, "
    "kolečko a +/− mění přiblížení.";

}  // namespace qt::messages
