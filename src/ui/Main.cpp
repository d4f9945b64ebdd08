/*
 * Builds the main window and joins its parts. The constructor runs in a fixed order: the fixed
 * controls, the per-slot controls and menus, the slot table, the subsystems and their handlers,
 * then FormCreate. The subsystems (import, export, transfers, port scan, playback, splitting,
 * sets, servo) share one program state, state_, and reach back into the form only through the
 * lambdas and hooks given here. A hook the caller supplies in MainFormHooks is used in place of
 * the default one. Close asks before losing data, then FormClose stops the module and frees the
 * buffers.
 */
#include "ui/Main.h"

#include <algorithm>

#include "core/MessageTexts.h"
#include "core/Numbers.h"
#include "files/FilePaths.h"
#include "files/FileTexts.h"
#include "platform/SilentAbort.h"
#include "servo/ServoTexts.h"
#include "ui/UiTexts.h"

namespace ui {

using namespace platform;
using core::texts::PopupMenu1Items;

namespace {

// Names of the pop-up items of each slot, by index in the menu.
constexpr const char* PopupItemNames[core::SlotCount][7] = {
    {"POPhase1", "POPhase2", "POPhase3", "N1", "POClear", "POUpload", "POSave"},
    {"MenuItem1", "MenuItem2", "MenuItem3", "MenuItem4", "Clear1", "Upload1", "Speichern1"},
    {"MenuItem6", "MenuItem7", "MenuItem8", "MenuItem9", "Clear2", "Upload2", "Speichern2"},
    {"MenuItem11", "MenuItem12", "MenuItem13", "MenuItem14", "Clear3", "Upload3", "Speichern3"},
};

// Depth-first search: the root itself, then each child's subtree in order, so the first match in
// that order wins; nullptr when no control in the tree has the name.
Control* FindIn(Control& root, const std::string& name) {
    if (root.Name() == name) return &root;
    for (Control* child : root.Children())
        if (Control* found = FindIn(*child, name)) return found;
    return nullptr;
}

}  // namespace

// The name of a slot group caption's file: "##" and what follows it up to the extension
// are hidden, so 'motor##start.wav' shows as 'motor.wav'.
std::string CaptionFileName(const std::string& phase1File) {
    // Only the first "##" counts, and the extension is added back after the cut; a name with no
    // "##" comes back unchanged.
    std::string name(files::FileNamePart(phase1File));
    const std::string_view extension = files::NameExtension(phase1File);
    const auto hashes = name.find("##");
    if (hashes != std::string::npos) name = name.substr(0, hashes) + std::string(extension);
    return name;
}

// The members listed here are built in declaration order before the body runs. The body then fills
// in everything that depends on them.
TMainForm::TMainForm(Application& app, Dialogs& dialogs, MainFormHooks hooks)
    : Control("MainForm", nullptr, {0, 0, ClientWidth, ClientHeight}),
      AGroup("AGroup", this, {8, 3, 569, 374}, messages::AGroup1),
      BGroup("BGroup", this, {8, 380, 569, 206}, messages::BGroup1),
      ProgGroup("ProgGroup", this, {8, 588, 569, 41}, messages::ProgGroup1),
      Gauge("Gauge", &ProgGroup, {8, 14, 553, 17}),
      DownLoad("DownLoad", this, {193, 632, 196, 25}, messages::DownLoad1),
      Status("Status", this, {0, 660, 585, 16}),
      A16kHz("A16kHz", &AGroup, {15, 24, 57, 17}, messages::Rate16k1),
      A8kHz("A8kHz", &AGroup, {79, 24, 49, 17}, messages::Rate8k1),
      B16kHz("B16kHz", &BGroup, {15, 24, 57, 17}, messages::Rate16k1),
      B8kHz("B8kHz", &BGroup, {79, 24, 49, 17}, messages::Rate8k1),
      AMomentary("AMomentary", &AGroup, {143, 24, 138, 17}, messages::Momentary1),
      BMomentary("BMomentary", &BGroup, {143, 24, 138, 17}, messages::Momentary1),
      AUpload("AUpload", &AGroup, {416, 17, 137, 25}, messages::AUpload1),
      BUpload("BUpload", &BGroup, {416, 17, 137, 25}, messages::BUpload1),
      OutA1Group("OutA1Group", &AGroup, {8, 200, 553, 169}, messages::OutA1Group1),
      A1Servo("A1Servo", &OutA1Group, {478, 30, 68, 17}, messages::A1Servo1),
      A1Schalt("A1Schalt", &OutA1Group, {478, 54, 68, 17}, messages::A1Schalt1),
      A1SetToZero("A1SetToZero", &OutA1Group, {10, 141, 200, 22}, messages::A1SetToZero1),
      Timer1("Timer1", app, 500, false),
      Timer2("Timer2", app, 750, false),
      app_(app),
      dialogs_(dialogs),
      hooks_(std::move(hooks)) {
    Gauge.SetForeColor(colors::Green);
    DownLoad.SetEnabled(false);
    // Each pair acts as one exclusive choice; the channel's rate is read back from the 8 kHz
    // button in ApplySlotSettings.
    RadioButton::Join({&A16kHz, &A8kHz});
    RadioButton::Join({&B16kHz, &B8kHz});
    A16kHz.SetChecked(true);
    B16kHz.SetChecked(true);
    // The tag names the first slot of the channel (1 for A, 3 for B); AMomentaryClick reads it to
    // tell the channels apart.
    for (Control* c : std::initializer_list<Control*>{&A16kHz, &A8kHz, &AMomentary, &AUpload})
        c->SetTag(1);
    for (Control* c : std::initializer_list<Control*>{&B16kHz, &B8kHz, &BMomentary, &BUpload})
        c->SetTag(3);
    AUpload.SetEnabled(false);
    BUpload.SetEnabled(false);

    // Order matters here. BuildSlotControls creates A1Hilf and the Slot controls that the slot
    // table and BuildSubsystems take references to. WireHandlers calls into the subsystems.
    // FormCreate ends in ApplySlotSettings, which needs slotTable_ and the hooks that
    // BuildSubsystems fills in.
    BuildSlotControls();
    BuildServoGroup();
    BuildMenus();

    for (const auto& [name, text] : PopupMenu1Items)
        PopupMenu1.Add(std::string(name), std::string(text));

    // The slot table holds references to the Time, Size and mode controls of slots 1..4, so it can
    // only be made after BuildSlotControls.
    slotTable_ = std::make_unique<core::SlotTable>(
        state_,
        core::SlotTableControls{ProgGroup,
                                Gauge,
                                {{Slot[1].Time, Slot[2].Time, Slot[3].Time, Slot[4].Time}},
                                {{Slot[1].Size, Slot[2].Size, Slot[3].Size, Slot[4].Size}},
                                AMomentary,
                                BMomentary,
                                {{Slot[1].RdGrp, Slot[2].RdGrp, Slot[3].RdGrp, Slot[4].RdGrp}}},
        dialogs_);

    // Must come before WireHandlers, whose handlers call into the objects made here (servoCurve_,
    // testPlayback_, sampleImport_ …).
    BuildSubsystems();
    WireHandlers();
    FormCreate();
    // The dialog texts are made right after the window.
    DlgForm = std::make_unique<core::TDlgForm>();
}

TMainForm::~TMainForm() {
    // The hint handler captures this, so it is cleared before the form goes away.
    if (app_.OnHint) app_.OnHint = nullptr;
    // Closing the port keeps the event loop running until the event thread has left, so
    // hand-overs and due timer ticks still run then. Their handlers use the program state,
    // the subsystems and the controls, which are members destroyed before Serial1 would be:
    // the port goes first, while all of them are still there.
    Serial1.reset();
}

void TMainForm::BuildSlotControls() {
    // Slots 1 and 2 go into AGroup, and 3 and 4 into BGroup. Odd slots sit in the left column (x
    // 8) and even slots in the right (x 288); B's groups are one pixel taller.
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        const std::string n = core::SlotNames[static_cast<std::size_t>(slot - 1)];
        Control* channel = slot <= 2 ? static_cast<Control*>(&AGroup) : &BGroup;
        const int left = slot % 2 == 1 ? 8 : 288;
        const int height = slot <= 2 ? 151 : 152;
        SlotControls& s = Slot[slot];
        // Moves each new control into owned_, which keeps it alive as long as the form, and hands
        // back a raw pointer of the concrete type for the Slot fields.
        auto make = [this](auto control) {
            auto* raw = control.get();
            owned_.push_back(std::move(control));
            return raw;
        };
        s.Group = make(std::make_unique<GroupBox>(n + "Group", channel, Rect{left, 48, 273, height},
                                                  messages::SlotGroupCaptions[slot - 1]));
        s.Group->SetTag(slot);
        s.Paint = make(std::make_unique<PaintBox>(n + "Paint", s.Group, Rect{8, 16, 256, 64}));
        s.Size = make(std::make_unique<Label>(n + "Size", s.Group, Rect{118, 88, 74, 13},
                                              messages::SlotSize1));
        s.Time = make(std::make_unique<Label>(n + "Time", s.Group, Rect{118, 106, 74, 13},
                                              messages::SlotTime1));
        s.Test = make(std::make_unique<Button>(n + "Test", s.Group, Rect{194, 88, 70, 31},
                                               std::string(core::texts::Test1)));
        s.Test->SetEnabled(false);
        s.Test->SetHint(messages::TestHint1);
        // Slot 1's test button keeps its hint text but does not show it.
        s.Test->SetShowHint(slot != 1);
        s.RdGrp = make(std::make_unique<RadioGroup>(
            "RdGrp" + n, s.Group, Rect{8, 84, 108, 58}, messages::SlotMode1,
            std::vector<std::string>(messages::ModeItems.begin(), messages::ModeItems.end())));
        s.RdGrp->SetTag(slot);
        // Each slot starts in the None mode.
        s.RdGrp->SetItemIndex(core::ModeItem(core::SlotMode::None));

        // The popup is owned by slotPopups_ and assigned to the slot's group, so a right click on
        // the group opens it.
        slotPopups_[slot - 1] = std::make_unique<PopupMenu>(n + "Popup");
        s.Popup = slotPopups_[slot - 1].get();
        s.Group->SetPopup(s.Popup);
        MenuItem* items[7];
        // The seven standard items take their names from PopupItemNames and are indexed by the pi…
        // constants. All but the separator carry the slot as tag, so one handler serves all four
        // slots. Only Phase 1 starts enabled; Phase 2 and 3 follow the three-phase mode in
        // ApplySlotSettings.
        for (int i = 0; i < 7; ++i) {
            items[i] = &s.Popup->Add(PopupItemNames[slot - 1][i], messages::PopupItemCaptions[i]);
            if (i != piSeparator) items[i]->SetTag(slot);
            items[i]->SetEnabled(i == piPhase1);
            items[i]->SetHint(messages::PopupItemHints[i]);
        }
        s.Phase1 = items[piPhase1];
        s.Phase2 = items[piPhase2];
        s.Phase3 = items[piPhase3];
        s.Separator = items[piSeparator];
        s.Clear = items[piClear];
        s.Upload = items[piUpload];
        s.Save = items[piSave];
        // Added after the seven indexed items, so those keep their indexes. Loudness exists only
        // for A1 and stays null elsewhere, which WireHandlers and ApplySlotSettings check.
        s.Convert = &s.Popup->Add(n + "Convert", std::string(core::texts::Convert1));
        s.Convert->SetTag(slot);
        s.Convert->SetHint(std::string(core::texts::ConvertHint1));
        s.Listen = &s.Popup->Add(n + "Listen", std::string(core::texts::Listen1));
        s.Listen->SetTag(slot);
        if (slot == core::SlotA1) {
            s.Loudness = &s.Popup->Add(n + "Loudness", std::string(servo::messages::LoudnessItem1));
            s.Loudness->SetTag(slot);
        }
        s.Split = &s.Popup->Add(n + "Split", std::string(messages::SplitItem1));
        s.Split->SetTag(slot);
        s.Split->SetHint(messages::SplitHint1);
    }
    // Placed in slot 1's group with tag 1; the wave view, the servo curve and the loudness servo
    // all receive it.
    auto hilf = std::make_unique<CheckBox>("A1Hilf", Slot[1].Group, Rect{195, 122, 65, 17},
                                           messages::A1Hilf1);
    A1Hilf = hilf.get();
    A1Hilf->SetTag(1);
    owned_.push_back(std::move(hilf));
}

void TMainForm::BuildServoGroup() {
    // Bar k sits 24 px right of bar k−1, so k=1 is at x 10 and k=3 at x 58. Each label starts 4 px
    // further left and is 32 px wide, so its centre (left+12) matches the bar's centre. Bars run
    // from −125 to 125 in pages and ticks of 25.
    for (int k = 1; k <= core::ServoPointCount; ++k) {
        const int left = 10 + (k - 1) * 24;
        auto bar = std::make_unique<TrackBar>("A1SrvTrkBr" + std::to_string(k), &OutA1Group,
                                              Rect{left, 14, 24, 106}, -125, 125);
        bar->SetPageSize(25);
        bar->SetFrequency(25);
        A1SrvTrkBr[k] = bar.get();
        owned_.push_back(std::move(bar));
        auto label = std::make_unique<Label>("A1SrvPrm" + std::to_string(k), &OutA1Group,
                                             Rect{left - 4, 121, 32, 14}, messages::A1SrvPrm1);
        label->SetCentered(true);
        A1SrvPrm[k] = label.get();
        owned_.push_back(std::move(label));
    }
    // Servo and switch output are exclusive; servo is the default, and ShowA1Output sets the
    // choice from state_.A1Switch.
    RadioButton::Join({&A1Servo, &A1Schalt});
    A1Servo.SetChecked(true);
    A1SetToZero.SetEnabled(false);
}

void TMainForm::BuildMenus() {
    // Every File item gets its index from the order of Add; SetShownOrder below only changes how
    // the items are shown.
    MFile = &MainMenu1.Add("MFile", messages::MFile1);
    MIUploadall = &MFile->Add("MIUploadall", messages::MIUploadall1);
    MIUploadall->SetShortCut(ShortCutCtrl('A'));
    MIUploadall->SetEnabled(false);
    MIDownload = &MFile->Add("MIDownload", messages::MIDownload1);
    MIDownload->SetShortCut(ShortCutCtrl('D'));
    MIDownload->SetEnabled(false);
    MIQuit = &MFile->Add("MIQuit", messages::MIQuit1);
    MIQuit->SetShortCut(ShortCutCtrl('Q'));
    MIVerify = &MFile->Add("MIVerify", messages::MIVerify1);
    MIVerify->SetEnabled(false);
    // The whole module in one file; after the items the window always had.
    MISaveSet = &MFile->Add("MISaveSet", std::string(files::messages::SetSave1));
    MISaveSet->SetShortCut(ShortCutCtrl('S'));
    MIOpenSet = &MFile->Add("MIOpenSet", std::string(files::messages::SetOpen1));
    MIOpenSet->SetShortCut(ShortCutCtrl('O'));
    // Writing from the keyboard anywhere in the window. Ctrl+M ("do modulu"): no text
    // field binds it, unlike Ctrl+W or Ctrl+U, which some delete words or lines with.
    MIWrite = &MFile->Add("MIWrite", std::string(core::texts::Write1));
    MIWrite->SetShortCut(ShortCutCtrl('M'));
    MIWrite->SetEnabled(false);
    MIWrite->SetHint(std::string(core::texts::WriteHint1));
    // Both separators are added last so the earlier items keep their indexes; SetShownOrder puts
    // them between the groups.
    MFileSep1 = &MFile->Add("MFileSep1", "-");
    MFileSep2 = &MFile->Add("MFileSep2", "-");
    // Shown in groups, the module's items first and "Ukončit" last; every item keeps its
    // index.
    MFile->SetShownOrder({MIUploadall, MIDownload, MIWrite, MIVerify, MFileSep1, MISaveSet,
                          MIOpenSet, MFileSep2, MIQuit});
    MCOM = &MainMenu1.Add("MCOM", messages::MCOM1);
    MCOM->SetAutoHotkeys(false);
    Neusuchen1 = &MCOM->Add("Neusuchen1", messages::Neusuchen1);
    N2 = &MCOM->Add("N2", "-");
    MQuest = &MainMenu1.Add("MQuest", messages::MQuest1);
    MIInfo = &MQuest->Add("MIInfo", messages::MIInfo1);
}

void TMainForm::BuildSubsystems() {
    // The Paint, Save and Clear arrays are filled per slot in the loop below; the checkbox and
    // Timer2 are shared with the servo controls.
    WaveViewControls wave{{}, {}, {}, *A1Hilf, Timer2};
    servo::ServoControls servoControls{A1SrvTrkBr, A1SrvPrm, A1SetToZero, *A1Hilf,
                                       A1Servo,    A1Schalt, Timer2};
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        wave.Paint[slot] = Slot[slot].Paint;
        wave.Save[slot] = Slot[slot].Save;
        wave.Clear[slot] = Slot[slot].Clear;
    }
    waveView_ = std::make_unique<ui::WaveView>(state_, wave);
    // The redraw goes through DrawSlotWave and so through hooks_.DrawSlotWave, which is only
    // filled in a few lines below; the lambda reads it at call time, so the order works.
    servoCurve_ = std::make_unique<servo::ServoCurve>(state_, servoControls,
                                                      [this](int slot) { DrawSlotWave(slot); });
    // Whatever stops the module's tests (a load, a save, a transfer) stops the PC's
    // playback too.
    auto stopAllTests = [this] {
        if (pcListen_) pcListen_->StopAll();
        if (hooks_.StopAllTests) hooks_.StopAllTests();
    };
    // The caller's file system (tests) when given, otherwise the real one; import, export, sound
    // load and sets all share it.
    files::FileSystem& fileSystem = hooks_.Files ? *hooks_.Files : files::SystemFiles();
    sampleImport_ = std::make_unique<files::SampleImport>(
        state_, dialogs_, fileSystem,
        files::ImportHooks{stopAllTests, [this](int slot) { ApplySlotSettings(slot); },
                           [this](int slot) { servoCurve_->ServoTrackToPoints(slot); }});
    sampleExport_ = std::make_unique<files::SampleExport>(
        state_, dialogs_, fileSystem, Status,
        files::ExportHooks{stopAllTests, [this] { ShowSlotCaptions(); }});
    // Hooks a caller supplied take precedence (tests that watch the calls).
    if (!hooks_.DrawSlotWave)
        hooks_.DrawSlotWave = [this](int slot) { waveView_->DrawSlotWave(slot); };
    if (!hooks_.UpdateServoControls)
        hooks_.UpdateServoControls = [this] { servoCurve_->UpdateServoControls(); };
    if (!hooks_.A1SetToZeroClick)
        hooks_.A1SetToZeroClick = [this] { servoCurve_->A1SetToZeroClick(A1SetToZero); };

    link_ = std::make_unique<linklayer::ModuleLink>(app_, Timer1);
    // The A1 and B1 test buttons belong with the module buttons; A2 and B2 are passed on their
    // own, since the momentary mode disables them in ApplySlotSettings.
    std::vector<Control*> moduleButtons{&AUpload, &BUpload, &DownLoad, Slot[core::SlotA1].Test,
                                        Slot[core::SlotB1].Test};
    std::vector<MenuItem*> moduleItems;
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        moduleItems.push_back(Slot[slot].Upload);
    moduleItems.push_back(MIUploadall);
    moduleItems.push_back(MIDownload);
    moduleItems.push_back(MIVerify);
    moduleItems.push_back(MIWrite);
    portScan_ = std::make_unique<linklayer::PortScan>(
        app_, dialogs_, state_, *link_,
        hooks_.Ports ? *hooks_.Ports : serial::PortDirectory::System(),
        linklayer::PortScanControls{*MCOM, Status, std::move(moduleButtons),
                                    *Slot[core::SlotA2].Test, *Slot[core::SlotB2].Test,
                                    std::move(moduleItems)},
        hooks_.Probe, hooks_.Sys ? *hooks_.Sys : serial::SysCalls::Default());

    // Read, write and verify get the same controls and hooks. The clear hook goes through
    // POClearClick with the slot's Clear item, whose tag is that slot.
    transfer::TransferControls transferControls{Status,     ProgGroup, Gauge,   AMomentary,
                                                BMomentary, A1Servo,   A1Schalt};
    transfer::TransferHooks transferHooks{
        stopAllTests,
        [this] { LockUi(); },
        [this] { UnlockUi(); },
        [this] { slotTable_->ShowMemoryUsage(); },
        [this](int slot) { ShowSlotModes(slot); },
        [this](int slot) { ApplySlotSettings(slot); },
        [this](int slot) { servoCurve_->ServoTrackToPoints(slot); },
        [this](int slot) { POClearClick(*Slot[slot].Clear); },
        [this] { slotTable_->ShowMemoryFigures(); }};
    moduleRead_ = std::make_unique<transfer::ModuleRead>(app_, dialogs_, state_, *link_,
                                                         transferControls, transferHooks);
    moduleWrite_ = std::make_unique<transfer::ModuleWrite>(app_, dialogs_, state_, *link_,
                                                           transferControls, transferHooks);
    moduleVerify_ = std::make_unique<transfer::ModuleVerify>(app_, dialogs_, state_, *link_,
                                                             transferControls, transferHooks);
    transfer::TestControls testControls;
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        testControls.Test[slot] = Slot[slot].Test;
    testPlayback_ = std::make_unique<transfer::TestPlayback>(state_, *link_, testControls);
    // Without a caller's hook, stopping all tests stops the module test playback; stopAllTests
    // above reaches it through this hook.
    if (!hooks_.StopAllTests) hooks_.StopAllTests = [this] { testPlayback_->StopAllTests(); };

    core::OneBased<GroupBox*, core::SlotCount> slotGroups;
    core::OneBased<MenuItem*, core::SlotCount> listenItems;
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        slotGroups[slot] = Slot[slot].Group;
        listenItems[slot] = Slot[slot].Listen;
    }
    soundLoad_ = std::make_unique<sound::SoundLoad>(state_, dialogs_, fileSystem, *sampleImport_,
                                                    slotGroups, stopAllTests);
    // Each slot's Listen item goes to the PC player. The phase splitter asks it for its output at
    // call time, so it sees whatever output pcListen_ has then.
    pcListen_ = std::make_unique<sound::PcListen>(state_, listenItems, hooks_.PcAudio);
    core::OneBased<RadioGroup*, core::SlotCount> modeGroups;
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        modeGroups[slot] = Slot[slot].RdGrp;
    phaseSplit_ = std::make_unique<ui::PhaseSplit>(
        state_, dialogs_, *soundLoad_, *sampleImport_, modeGroups,
        PhaseSplitHooks{stopAllTests, [this] { return pcListen_->Output(); }});
    files::SetHooks setHooks;
    setHooks.StopAllTests = stopAllTests;
    setHooks.ShowSlotModes = [this](int slot) { ShowSlotModes(slot); };
    setHooks.ApplySlotSettings = [this](int slot) { ApplySlotSettings(slot); };
    setHooks.ServoTrackToPoints = [this](int slot) { servoCurve_->ServoTrackToPoints(slot); };
    // Checking one button of the joined pair unchecks the other.
    setHooks.ShowA1Output = [this] { (state_.A1Switch ? A1Schalt : A1Servo).SetChecked(true); };
    // Bar k fills index k−1. The bars' range of −125..125 fits in int8_t.
    setHooks.ServoPoints = [this] {
        std::array<std::int8_t, core::ServoPointCount> points{};
        for (int k = 1; k <= core::ServoPointCount; ++k)
            points[static_cast<std::size_t>(k - 1)] =
                static_cast<std::int8_t>(A1SrvTrkBr[k]->Position());
        return points;
    };
    setHooks.SetServoPoints = [this](const std::array<std::int8_t, core::ServoPointCount>& p) {
        // Shown, not moved by the user: the track the set holds stays, as after a read.
        state_.SlidersArmed = false;
        // Bar k takes element k−1, the inverse of ServoPoints above.
        for (int k = 1; k <= core::ServoPointCount; ++k)
            A1SrvTrkBr[k]->SetPosition(p[static_cast<std::size_t>(k - 1)]);
        state_.SlidersArmed = true;
    };
    moduleSet_ = std::make_unique<files::ModuleSet>(state_, dialogs_, fileSystem, Status,
                                                    std::move(setHooks));
    servoFromSound_ = std::make_unique<servo::ServoFromSound>(
        state_, dialogs_, servo::LoudnessControls{*A1Hilf, Timer2},
        servo::LoudnessHooks{stopAllTests, [this](int slot) { DrawSlotWave(slot); },
                             [this](int slot) { servoCurve_->ServoTrackToPoints(slot); }});
}

void TMainForm::WireHandlers() {
    // Must run after BuildSubsystems: every lambda calls an object made there. The lambdas capture
    // this, not the objects, so they follow whatever the members hold at click time.
    servoCurve_->WireHandlers();
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        SlotControls& c = Slot[slot];
        c.Phase1->OnClick = [this](Control& s) { sampleImport_->POPhase1Click(s); };
        c.Phase2->OnClick = [this](Control& s) { sampleImport_->POPhase2Click(s); };
        c.Phase3->OnClick = [this](Control& s) { sampleImport_->POPhase3Click(s); };
        c.Save->OnClick = [this](Control& s) { sampleExport_->POSaveClick(s); };
        c.Convert->OnClick = [this](Control& s) { soundLoad_->ConvertClick(s); };
        c.Listen->OnClick = [this](Control& s) { pcListen_->ListenClick(s); };
        // Only A1 has a Loudness item; the other slots' pointers are null.
        if (c.Loudness) c.Loudness->OnClick = [this](Control& s) { servoFromSound_->Click(s); };
        c.Split->OnClick = [this](Control& s) { phaseSplit_->SplitClick(s); };
        c.Paint->OnPaint = [this](Control& s) { waveView_->A1PaintPaint(s); };
    }
    // All four rate buttons share one handler. ApplySlotSettings(0) reads both channels' buttons
    // anyway, and slot 0 skips any redraw.
    A16kHz.OnClick = A8kHz.OnClick = B16kHz.OnClick =
        B8kHz.OnClick = [this](Control& s) { A16kHzClick(s); };
    AMomentary.OnClick = BMomentary.OnClick = [this](Control& s) { AMomentaryClick(s); };
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        // One handler for all four mode groups; the group's tag gives the slot.
        Slot[slot].RdGrp->OnClick = [this](Control& s) { RdGrpA1Click(s); };
        Slot[slot].Clear->OnClick = [this](Control& s) { POClearClick(s); };
    }
    Neusuchen1->OnClick = [this](Control& s) { portScan_->Neusuchen1Click(s); };
    MIUploadall->OnClick = [this](Control& s) { moduleRead_->MIUploadallClick(s); };
    AUpload.OnClick = BUpload.OnClick = [this](Control& s) { moduleRead_->AUploadClick(s); };
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        Slot[slot].Upload->OnClick = [this](Control& s) { moduleRead_->POUploadClick(s); };
    DownLoad.OnClick = [this](Control& s) { moduleWrite_->DownLoadClick(s); };
    // The shortcut goes through DownLoad's click, so it takes the same path as the button.
    MIWrite->OnClick = [this](Control&) { DownLoad.Click(); };
    MIVerify->OnClick = [this](Control& s) { moduleVerify_->MIVerifyClick(s); };
    MISaveSet->OnClick = [this](Control& s) { moduleSet_->SaveSetClick(s); };
    MIOpenSet->OnClick = [this](Control& s) { moduleSet_->OpenSetClick(s); };
    testPlayback_->WireHandlers();
    MIQuit->OnClick = [this](Control& s) { MIQuitClick(s); };
    MIInfo->OnClick = [this](Control& s) { MIInfoClick(s); };
}

// Client size plus the frame and caption the platform adds.
int TMainForm::OuterWidth() const {
    return ClientWidth + app_.FrameExtra().Width;
}
int TMainForm::OuterHeight() const {
    return ClientHeight + app_.FrameExtra().Height;
}

void TMainForm::FormCreate() {
    // 1. Centre on the primary screen, a little above the middle, never off the top left.
    const ScreenSize screen = app_.PrimaryScreen();
    // Example: a 1080 px high screen and a 700 px high window give (1080−700)/2−20 = 170. A screen
    // smaller than the window gives a negative value, clamped to 0.
    top_ = std::max(0, (screen.Height - OuterHeight()) / 2 - 20);
    left_ = std::max(0, (screen.Width - OuterWidth()) / 2);

    // 2. Hints of the control under the mouse go to the status bar.
    app_.OnHint = [this] { HintToStatus(); };
    app_.SetShowHint(true);

    // A zero separator from the hooks falls back to the locale's.
    state_.DecimalSeparator =
        hooks_.DecimalSeparator ? hooks_.DecimalSeparator : core::LocaleDecimalSeparator();

    // 3.-5. The serial component, its settings and the port scan.
    if (hooks_.CreateSerial)
        hooks_.CreateSerial();
    else
        CreateSerial();
    if (Serial1) link_->Attach(*Serial1);
    if (hooks_.ScanPorts)
        hooks_.ScanPorts();
    else if (Serial1)
        portScan_->ScanPorts();

    // 6. The scratch buffer for phase replacement.
    state_.MemorySize = core::DefaultMemorySize;
    // MemorySize zero bytes used as scratch space.
    state_.WorkBuffer.assign(static_cast<std::size_t>(state_.MemorySize), 0);

    // 7. Four empty slots.
    for (int slot = 1; slot <= core::SlotCount; ++slot) {
        // Each slot starts as three zero bytes, marked used and modified. Its wave gets the size
        // of slot 1's paint box, which matches every slot's (256×64 from BuildSlotControls).
        state_.SampleData[slot].assign(3, 0);
        core::SampleDesc_T& s = state_.Slots[slot];
        s.Wave.SetHeight(Slot[1].Paint->Place().Height);
        s.Wave.SetWidth(Slot[1].Paint->Place().Width);
        s.Used = true;
        s.Modified = true;
    }

    // 8. The paint box area.
    state_.PaintRect = {0, 0, Slot[1].Paint->Place().Width, Slot[1].Paint->Place().Height};

    // 9. A flat servo curve.
    state_.ServoTrack.assign(core::DefaultServoTrackEntries, core::ServoRestValue);

    // 10. Settings into the slots, pictures, captions, labels and gauge.
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        ApplySlotSettings(slot);
}

void TMainForm::CreateSerial() {
    // The port directory and system calls are the same ones the port scan uses, from the hooks
    // when given.
    Serial1 = std::make_unique<serial::TSerial>(
        app_, dialogs_, hooks_.Ports ? *hooks_.Ports : serial::PortDirectory::System(),
        hooks_.Sys ? *hooks_.Sys : serial::SysCalls::Default());
    // The module's line and framing; the framing values never change afterwards.
    Serial1->SetPort(1);
    Serial1->SetBaudrate(57600);
    Serial1->SetDataBits(serial::d8bit);
    Serial1->SetRxEventMode(serial::rxNormal);
    Serial1->SetNotifyErrors(serial::neNone);
    Serial1->SetMessageAppendCount(256);
    Serial1->SetMessageStartChar(255);
    Serial1->SetMessageEndChar(0);
    // No port is opened before the scan: the scan would only close it again, and opening
    // a port raises DTR, which resets many boards that may sit behind it.
    if (!hooks_.PortOpen) hooks_.PortOpen = [this] { return Serial1 && Serial1->Active(); };
    if (!hooks_.SendByte) hooks_.SendByte = [this](std::uint8_t b) { Serial1->WriteByte(b); };
}

void TMainForm::FormClose() {
    // PC playback stops first. The dispatched step touches only the port hooks and Serial1, not
    // the buffers freed after it.
    pcListen_->StopAll();
    // Stop any test the module may still be playing (B1's stop code is 0xA7).
    // A port that fails now ends only this step: the window closes all the same.
    platform::Dispatch([this] {
        // Every stop code goes out, and only while the port is open.
        if (hooks_.PortOpen && hooks_.PortOpen() && hooks_.SendByte)
            for (std::uint8_t code : linklayer::AllStopCodes)
                hooks_.SendByte(code);
        // The serial component sends in runs; nothing of the window waits for these.
        if (Serial1 && Serial1->Active()) Serial1->Flush();
    });
    // Swapping with an empty buffer releases the memory, which clear() would keep as capacity.
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        core::ByteBuffer().swap(state_.SampleData[slot]);
    core::ByteBuffer().swap(state_.WorkBuffer);
}

void TMainForm::Close() {
    // closed_ makes any later call a no-op. Saying no to either question returns without closing,
    // with nothing changed.
    if (closed_) return;
    // Closing ends a write half-way (the stop codes would go into the middle of the data)
    // and leaves the module half-written: only when the user says so.
    if (moduleWrite_ && moduleWrite_->Running()) {
        if (!core::AskYesNo(dialogs_, CloseDuringWriteText)) return;
    } else {
        // Sounds that are nowhere but here go with the window: only when the user says so.
        std::vector<std::string_view> names;
        // One name per slot that holds unsaved changes; the question lists them all at once.
        for (int slot = 1; slot <= core::SlotCount; ++slot)
            if (core::HoldsUnsavedChanges(state_.Slots[slot]))
                names.push_back(transfer::SlotName(slot));
        if (!names.empty() &&
            !core::AskYesNo(dialogs_, core::UnsavedQuestion(names, core::UnsavedLoss::Quit)))
            return;
    }
    // Set before FormClose so that a Close reached again from OnClosed or a dialog does nothing.
    closed_ = true;
    FormClose();
    if (OnClosed) OnClosed();
}

void TMainForm::MIQuitClick(Control&) {
    Close();
}

void TMainForm::HintToStatus() {
    Status.SetSimpleText(app_.Hint());
}

// Both go through the hooks, so a test's hook replaces the wave view or servo curve entirely.
void TMainForm::DrawSlotWave(int slot) {
    if (hooks_.DrawSlotWave) hooks_.DrawSlotWave(slot);
}

void TMainForm::UpdateServoControls() {
    if (hooks_.UpdateServoControls) hooks_.UpdateServoControls();
}

// Only the A16kHz, AMomentary and slot 1 and 3 mode handlers are detached here. Step 6 gives those
// four fresh lambdas; every other handler stays attached throughout.
void TMainForm::ApplySlotSettings(int slot) {
    auto& slots = state_.Slots;
    // 1. Nothing we set here may call back into us.
    A16kHz.OnClick = nullptr;
    AMomentary.OnClick = nullptr;
    Slot[1].RdGrp->OnClick = nullptr;
    Slot[3].RdGrp->OnClick = nullptr;

    // 2. Rates apply to both slots of a channel.
    slots[1].Rate8k = slots[2].Rate8k = A8kHz.Checked();
    slots[3].Rate8k = slots[4].Rate8k = B8kHz.Checked();

    // 3./4. The button function of each channel.
    const bool portOpen = hooks_.PortOpen && hooks_.PortOpen();
    for (int first : {1, 3}) {
        CheckBox& momentary = first == 1 ? AMomentary : BMomentary;
        SlotControls& one = Slot[first];
        SlotControls& two = Slot[first + 1];
        // Momentary: the first slot moves from None to Loop and item 0 is disabled. The second
        // slot's controls are disabled, and the slot is marked unused and momentary. The first
        // slot's mode is then set from its group.
        if (momentary.Checked()) {
            if (core::ModeOfItem(one.RdGrp->ItemIndex()) == core::SlotMode::None)
                one.RdGrp->SetItemIndex(core::ModeItem(core::SlotMode::Loop));
            one.RdGrp->SetItemEnabled(0, false);
            two.RdGrp->SetEnabled(false);
            two.Test->SetEnabled(false);
            two.Group->SetEnabled(false);
            slots[first].Modified = true;
            slots[first].Momentary = true;
            slots[first + 1].Momentary = true;
            slots[first + 1].Used = false;
            core::SetMode(slots[first], core::ModeOfItem(one.RdGrp->ItemIndex()));
        } else {
            // Not momentary: the second slot is enabled and in use again, and its test button
            // works only with the port open.
            one.RdGrp->SetItemEnabled(0, true);
            two.RdGrp->SetEnabled(true);
            two.Group->SetEnabled(true);
            two.Test->SetEnabled(portOpen);
            slots[first + 1].Modified = true;
            slots[first + 1].Momentary = false;
            slots[first + 1].Used = true;
            slots[first].Momentary = false;
        }
    }

    // 5. Phase 2 and 3 items follow the three-phase mode of the slots in use.
    for (int s = 1; s <= core::SlotCount; ++s) {
        // Unused slots (the second slot of a momentary channel) keep their Phase 2 and 3 items as
        // they are.
        if (!slots[s].Used) continue;
        const bool three =
            core::ModeOfItem(Slot[s].RdGrp->ItemIndex()) == core::SlotMode::ThreePhases;
        Slot[s].Phase2->SetEnabled(three);
        Slot[s].Phase3->SetEnabled(three);
    }

    // 6. Handlers back.
    AMomentary.OnClick = [this](Control& s) { AMomentaryClick(s); };
    A16kHz.OnClick = [this](Control& s) { A16kHzClick(s); };
    Slot[1].RdGrp->OnClick = [this](Control& s) { RdGrpA1Click(s); };
    Slot[3].RdGrp->OnClick = [this](Control& s) { RdGrpA1Click(s); };

    // 7.-9. Refresh.
    if (slot >= 1 && slot <= core::SlotCount) DrawSlotWave(slot);
    ShowSlotCaptions();
    slotTable_->ShowSlotSizes();
    slotTable_->ShowMemoryUsage();
    if (slot == 1 || slot == 2) UpdateServoControls();

    // The servo from A1's loudness needs a sound in A1; the hint says why it is off.
    if (MenuItem* loudness = Slot[core::SlotA1].Loudness) {
        // Enabled only while A1 holds a sound, i.e. its first phase has at least one value.
        const bool sound = slots[core::SlotA1].Phase1Len > 0;
        loudness->SetEnabled(sound);
        loudness->SetHint(std::string(sound ? servo::messages::LoudnessHint1
                                            : servo::messages::LoudnessHintEmpty1));
    }
}

void TMainForm::ShowSlotModes(int slot) {
    // Slots outside 1..SlotCount are ignored; otherwise both slots of the slot's channel are
    // shown.
    if (slot < 1 || slot > core::SlotCount) return;
    const int first = core::ChannelFirstSlot(slot);
    auto& slots = state_.Slots;
    auto mode = [](const core::SampleDesc_T& s) { return core::ModeItem(core::ModeOf(s)); };
    // Everything shown is taken first: a mode group that changes runs its handler, which
    // takes the channel's rate and button controls, still showing the old values, back
    // into the slot. A looping 8 kHz slot read into a fresh window lost its rate so.
    const int firstMode = mode(slots[first]);
    const int secondMode = mode(slots[first + 1]);
    // Rate and momentary come from the given slot, not from the channel's first slot.
    const bool rate8k = slots[slot].Rate8k;
    const bool momentary = slots[slot].Momentary;
    Slot[first].RdGrp->SetItemIndex(firstMode);
    Slot[first + 1].RdGrp->SetItemIndex(secondMode);
    // Selecting the 8 kHz button runs its handler; selecting the 16 kHz one here runs none.
    RadioButton& fast = first == 1 ? A16kHz : B16kHz;
    RadioButton& slow = first == 1 ? A8kHz : B8kHz;
    if (rate8k) {
        slow.SetChecked(true);
    } else {
        NotifyEvent handler = std::move(fast.OnClick);
        fast.OnClick = nullptr;
        fast.SetChecked(true);
        fast.OnClick = std::move(handler);
    }
    (first == 1 ? AMomentary : BMomentary).SetChecked(momentary);
}

void TMainForm::ShowSlotCaptions() {
    using namespace core::texts;
    for (int first : {1, 3}) {
        // For a momentary channel only the first slot shows a file name, and the key texts change
        // to Tast3 and Tast4.
        std::string firstName = CaptionFileName(state_.Slots[first].Phase1File);
        std::string secondName = CaptionFileName(state_.Slots[first + 1].Phase1File);
        std::string firstPress(Tast1), secondPress(Tast2);
        if (state_.Slots[first].Momentary) {
            secondName.clear();
            firstPress = Tast3;
            secondPress = Tast4;
        }
        const std::string_view channel = messages::ChannelLetters[first == 1 ? 0 : 1];
        Slot[first].Group->SetCaption(
            messages::SlotGroupCaption(channel, 1, firstPress, firstName));
        Slot[first + 1].Group->SetCaption(
            messages::SlotGroupCaption(channel, 2, secondPress, secondName));
        // The whole path of the file a caption names, for the window to show where the
        // caption has no room for it.
        Slot[first].Group->SetHint(state_.Slots[first].Phase1File);
        // The second group's hint is empty whenever its caption shows no name, including in
        // momentary mode.
        Slot[first + 1].Group->SetHint(secondName.empty() ? std::string()
                                                          : state_.Slots[first + 1].Phase1File);
    }
}

void TMainForm::LockUi() {
    // The same six controls are disabled here and enabled in UnlockUi, so both must list them
    // alike.
    for (Control* c :
         std::initializer_list<Control*>{MFile, MCOM, MQuest, &AGroup, &BGroup, &DownLoad})
        c->SetEnabled(false);
}

void TMainForm::UnlockUi() {
    for (Control* c :
         std::initializer_list<Control*>{MFile, MCOM, MQuest, &AGroup, &BGroup, &DownLoad})
        c->SetEnabled(true);
}

void TMainForm::A16kHzClick(Control&) {
    ApplySlotSettings(0);
}

void TMainForm::AMomentaryClick(Control& sender) {
    // Tag 1 or 3 names the channel. Example: AMomentary checked gives ClearSlot(2),
    // ApplySlotSettings(2), then ApplySlotSettings(1); unchecked gives only ApplySlotSettings(1).
    const int slot = sender.Tag();
    if (slot == 1 && AMomentary.Checked()) {
        slotTable_->ClearSlot(2);
        ApplySlotSettings(2);
    }
    if (slot == 3 && BMomentary.Checked()) {
        slotTable_->ClearSlot(4);
        ApplySlotSettings(4);
    }
    ApplySlotSettings(slot);
}

void TMainForm::RdGrpA1Click(Control& sender) {
    const int slot = sender.Tag();
    if (slot >= 1 && slot <= core::SlotCount) {
        // The mode is stored first, then shown for the whole channel. ShowSlotModes may run this
        // handler again through the groups it sets.
        core::SetMode(state_.Slots[slot], core::ModeOfItem(Slot[slot].RdGrp->ItemIndex()));
        ShowSlotModes(slot);
    }
    // A tag outside the slots still refreshes, without a redraw.
    ApplySlotSettings(slot);
}

void TMainForm::POClearClick(Control& sender) {
    int slot = sender.Tag();
    // A tag outside the slots clears slot 1.
    if (slot < 1 || slot > core::SlotCount) slot = 1;
    slotTable_->ClearSlot(slot);
    ShowSlotModes(slot);
    ApplySlotSettings(slot);
    // An empty slot has nothing to save or clear. Clearing A1 also resets the servo points through
    // the hook.
    Slot[slot].Save->SetEnabled(false);
    Slot[slot].Clear->SetEnabled(false);
    if (slot == 1 && hooks_.A1SetToZeroClick) hooks_.A1SetToZeroClick();
}

void TMainForm::MIInfoClick(Control&) {
    // The web address is the build's (BRIO_HOMEPAGE); without one the line is left out
    // rather than filled with an invented address.
    const std::string text = messages::InfoText(Text("Local1"), BRIOPROG_HOMEPAGE);
    // The platform's own box (its "OK"), titled in Czech like the rest of the window.
    dialogs_.ShowMessage(
        {messages::InfoCaption1, text, MsgDlgType::Information, {messages::InfoOk1}});
}

// Searched in order: the form's tree, the menus in Menus' order, then the two timers; the first
// control with the name wins.
Control* TMainForm::Find(const std::string& name) {
    if (Control* c = FindIn(*this, name)) return c;
    for (MenuItem* menu : Menus())
        if (Control* c = FindIn(*menu, name)) return c;
    if (Timer1.Name() == name) return &Timer1;
    if (Timer2.Name() == name) return &Timer2;
    return nullptr;
}

std::vector<MenuItem*> TMainForm::Menus() {
    // The main menu, the four slot popups in slot order, then PopupMenu1.
    std::vector<MenuItem*> menus{&MainMenu1};
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        menus.push_back(Slot[slot].Popup);
    menus.push_back(&PopupMenu1);
    return menus;
}

}  // namespace ui
