#pragma once
// TMainForm: the window model. It builds every control of the window with its name,
// caption, place, tag and initial state, owns the program state and the subsystem objects,
// and wires the handlers. A TMainForm on a headless application is a complete program.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/MyDialogs.h"
#include "core/ProgramState.h"
#include "core/SlotTable.h"
#include "files/ModuleSet.h"
#include "files/SampleExport.h"
#include "files/SampleImport.h"
#include "link/ModuleLink.h"
#include "link/PortScan.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"
#include "platform/PaintBox.h"
#include "platform/Timer.h"
#include "serial/TSerial.h"
#include "servo/ServoCurve.h"
#include "servo/ServoFromSound.h"
#include "sound/AudioOutput.h"
#include "sound/PcListen.h"
#include "sound/SoundLoad.h"
#include "transfer/ModuleRead.h"
#include "transfer/ModuleVerify.h"
#include "transfer/ModuleWrite.h"
#include "transfer/TestPlayback.h"
#include "ui/PhaseSplit.h"
#include "ui/UiTexts.h"
#include "ui/WaveView.h"

namespace ui {

// The controls of one sample slot (slot group, its paint box, labels, test button, mode
// group and pop-up menu).
struct SlotControls {
    platform::GroupBox* Group = nullptr;
    platform::PaintBox* Paint = nullptr;
    platform::Label* Size = nullptr;
    platform::Label* Time = nullptr;
    platform::Button* Test = nullptr;
    platform::RadioGroup* RdGrp = nullptr;
    platform::PopupMenu* Popup = nullptr;
    // Pop-up items by their index in the menu.
    platform::MenuItem* Phase1 = nullptr;
    platform::MenuItem* Phase2 = nullptr;
    platform::MenuItem* Phase3 = nullptr;
    platform::MenuItem* Separator = nullptr;
    platform::MenuItem* Clear = nullptr;
    platform::MenuItem* Upload = nullptr;
    platform::MenuItem* Save = nullptr;
    platform::MenuItem* Convert = nullptr;
    platform::MenuItem* Listen = nullptr;
    // A1 only: the servo track from the sound's loudness, after the items above.
    platform::MenuItem* Loudness = nullptr;
    // Three phases from one recording, the last item of every slot's menu.
    platform::MenuItem* Split = nullptr;
};

// Pop-up item indexes of a slot menu.
enum SlotPopupIndex {
    piPhase1,
    piPhase2,
    piPhase3,
    piSeparator,
    piClear,
    piUpload,
    piSave,
    piConvert,
    piListen,
    piLoudness  // A1 only
};

// Hooks for the routines that other parts of the program supply (the serial component and
// port scan, the waveform view, the servo curve, the transfers). Each is optional: unset,
// the form does only its own part of the step.
struct MainFormHooks {
    // The files the loaders and the export use; nullptr: the real ones.
    files::FileSystem* Files = nullptr;
    std::function<void(int slot)> DrawSlotWave;
    std::function<void()> UpdateServoControls;
    std::function<void()> A1SetToZeroClick;
    std::function<void()> StopAllTests;
    // Serial port state and the stop codes at close.
    std::function<bool()> PortOpen;
    std::function<void(std::uint8_t)> SendByte;
    // Creates and configures the serial component, and the port scan that follows it.
    std::function<void()> CreateSerial;
    std::function<void()> ScanPorts;
    // The decimal separator of number texts; 0 = the user's locale.
    char DecimalSeparator = 0;
    // The ports the serial component numbers; nullptr = the machine's own.
    serial::PortDirectory* Ports = nullptr;
    // The system calls of the serial component; nullptr = the kernel's.
    serial::SysCalls* Sys = nullptr;
    // How the port scan asks whether a port can be opened; unset = the real probe.
    linklayer::ProbeFunction Probe;
    // The PC's sound output for "Poslech v PC"; nullptr = none, the items say so.
    sound::AudioOutput* PcAudio = nullptr;
};

// The file name a slot group caption shows for a phase-1 path: the file-name part, with
// the text from "##" up to the extension left out.
std::string CaptionFileName(const std::string& phase1File);

// The name the tests know the question before closing during a write by.
using messages::CloseDuringWriteText;

class TMainForm : public platform::Control {
public:
    static constexpr int ClientWidth = 585;
    static constexpr int ClientHeight = 676;
    static constexpr const char* FormCaption = messages::FormCaption1;

    // Builds the controls and runs FormCreate.
    TMainForm(platform::Application& app, platform::Dialogs& dialogs, MainFormHooks hooks = {});
    ~TMainForm() override;

    platform::Application& App() { return app_; }
    platform::Dialogs& DialogService() { return dialogs_; }
    core::ProgramState& State() { return state_; }
    core::SlotTable& SlotTableRoutines() { return *slotTable_; }
    ui::WaveView& WaveViewRoutines() { return *waveView_; }
    servo::ServoCurve& ServoRoutines() { return *servoCurve_; }
    servo::ServoFromSound& LoudnessRoutines() { return *servoFromSound_; }
    files::SampleImport& ImportRoutines() { return *sampleImport_; }
    files::SampleExport& ExportRoutines() { return *sampleExport_; }
    linklayer::ModuleLink& Link() { return *link_; }
    linklayer::PortScan& PortScanRoutines() { return *portScan_; }
    transfer::ModuleRead& ReadRoutines() { return *moduleRead_; }
    transfer::ModuleWrite& WriteRoutines() { return *moduleWrite_; }
    transfer::ModuleVerify& VerifyRoutines() { return *moduleVerify_; }
    transfer::TestPlayback& TestRoutines() { return *testPlayback_; }
    MainFormHooks& Hooks() { return hooks_; }
    sound::SoundLoad& SoundRoutines() { return *soundLoad_; }
    sound::PcListen& ListenRoutines() { return *pcListen_; }
    files::ModuleSet& SetRoutines() { return *moduleSet_; }
    ui::PhaseSplit& SplitRoutines() { return *phaseSplit_; }

    // A file dropped on a slot's group (the view asks AcceptsDrop while it is dragged);
    // false when the drop was refused.
    bool AcceptsDrop(int slot) const { return soundLoad_->AcceptsDrop(slot); }
    bool DropSoundFile(int slot, const std::string& path) {
        return soundLoad_->DropFile(slot, path);
    }

    const std::string& Caption() const { return caption_; }
    // Window position (outer frame) on the screen, set by FormCreate.
    int Left() const { return left_; }
    int Top() const { return top_; }
    // Outer size: client area plus the platform's frame and title bar.
    int OuterWidth() const;
    int OuterHeight() const;
    // The window's close button or MIQuit: runs FormClose, then OnClosed. While a write
    // runs, only after the user has confirmed; Closed() tells whether it closed.
    void Close();
    bool Closed() const { return closed_; }
    // Called after FormClose; the program entry ends its event loop there.
    std::function<void()> OnClosed;

    // Controls by name, for views and tests; nullptr if there is none.
    platform::Control* Find(const std::string& name);
    template <typename T>
    T* FindAs(const std::string& name) {
        return dynamic_cast<T*>(Find(name));
    }
    // Every menu the window has: the menu bar, the slot pop-ups and the hidden text menu.
    std::vector<platform::MenuItem*> Menus();

    // --- the routines of the window ---
    void FormCreate();
    void FormClose();
    void ApplySlotSettings(int slot);
    void ShowSlotModes(int slot);
    void ShowSlotCaptions();
    void LockUi();
    void UnlockUi();
    void HintToStatus();
    void DrawSlotWave(int slot);
    void UpdateServoControls();
    // The text of a PopupMenu1 item.
    const std::string& Text(const std::string& itemName) const {
        return PopupMenu1.TextOf(itemName);
    }

    // --- handlers ---
    void A16kHzClick(platform::Control& sender);
    void AMomentaryClick(platform::Control& sender);
    void RdGrpA1Click(platform::Control& sender);
    void POClearClick(platform::Control& sender);
    void MIQuitClick(platform::Control& sender);
    void MIInfoClick(platform::Control& sender);

    // --- controls, parents before children ---
    platform::GroupBox AGroup;
    platform::GroupBox BGroup;
    platform::GroupBox ProgGroup;
    platform::Gauge Gauge;
    platform::Button DownLoad;
    platform::StatusBar Status;

    platform::RadioButton A16kHz, A8kHz, B16kHz, B8kHz;
    platform::CheckBox AMomentary, BMomentary;
    platform::Button AUpload, BUpload;

    // Slots 1..4 (A1, A2, B1, B2).
    core::OneBased<SlotControls, core::SlotCount> Slot;
    platform::CheckBox* A1Hilf = nullptr;

    // The servo group of A1.
    platform::GroupBox OutA1Group;
    core::OneBased<platform::TrackBar*, core::ServoPointCount> A1SrvTrkBr;
    core::OneBased<platform::Label*, core::ServoPointCount> A1SrvPrm;
    platform::RadioButton A1Servo, A1Schalt;
    platform::Button A1SetToZero;

    platform::Timer Timer1;
    platform::Timer Timer2;

    // The program's serial port, made by FormCreate.
    std::unique_ptr<serial::TSerial> Serial1;

    platform::MainMenu MainMenu1{"MainMenu1"};
    platform::MenuItem* MFile = nullptr;
    platform::MenuItem* MIUploadall = nullptr;
    platform::MenuItem* MIDownload = nullptr;
    platform::MenuItem* MIQuit = nullptr;
    platform::MenuItem* MIVerify = nullptr;
    platform::MenuItem* MISaveSet = nullptr;
    platform::MenuItem* MIOpenSet = nullptr;
    // The write button's action in the menu, with the separators of the menu's groups.
    platform::MenuItem* MIWrite = nullptr;
    platform::MenuItem* MFileSep1 = nullptr;
    platform::MenuItem* MFileSep2 = nullptr;
    platform::MenuItem* MCOM = nullptr;
    platform::MenuItem* Neusuchen1 = nullptr;
    platform::MenuItem* N2 = nullptr;
    platform::MenuItem* MQuest = nullptr;
    platform::MenuItem* MIInfo = nullptr;

    // The hidden text menu: the program's messages as item captions.
    platform::PopupMenu PopupMenu1{"PopupMenu1"};
    // The dialog texts; made right after the window, as the program entry does.
    std::unique_ptr<core::TDlgForm> DlgForm;

private:
    void BuildSlotControls();
    void BuildServoGroup();
    void BuildMenus();
    void WireHandlers();

    platform::Application& app_;
    platform::Dialogs& dialogs_;
    MainFormHooks hooks_;
    core::ProgramState state_;
    std::unique_ptr<core::SlotTable> slotTable_;
    // The waveform view, the servo curve and the sample files; made before FormCreate,
    // which already draws and updates the servo group.
    void BuildSubsystems();
    void CreateSerial();
    std::unique_ptr<ui::WaveView> waveView_;
    std::unique_ptr<servo::ServoCurve> servoCurve_;
    std::unique_ptr<servo::ServoFromSound> servoFromSound_;
    std::unique_ptr<files::SampleImport> sampleImport_;
    std::unique_ptr<files::SampleExport> sampleExport_;
    std::unique_ptr<linklayer::ModuleLink> link_;
    std::unique_ptr<linklayer::PortScan> portScan_;
    std::unique_ptr<transfer::ModuleRead> moduleRead_;
    std::unique_ptr<transfer::ModuleWrite> moduleWrite_;
    std::unique_ptr<transfer::ModuleVerify> moduleVerify_;
    std::unique_ptr<transfer::TestPlayback> testPlayback_;
    std::unique_ptr<sound::SoundLoad> soundLoad_;
    std::unique_ptr<sound::PcListen> pcListen_;
    std::unique_ptr<files::ModuleSet> moduleSet_;
    std::unique_ptr<ui::PhaseSplit> phaseSplit_;
    std::vector<std::unique_ptr<platform::Control>> owned_;
    std::array<std::unique_ptr<platform::PopupMenu>, core::SlotCount> slotPopups_;
    std::string caption_ = FormCaption;
    int left_ = 0;
    int top_ = 0;
    bool closed_ = false;
};

}  // namespace ui
