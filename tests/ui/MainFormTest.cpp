/*
 * Drives the main window without a display: a fixture builds a TMainForm over a headless
 * application, scripted dialogs and a fake machine's port directory, with hooks that record drawn
 * slots and sent bytes and report whether a port counts as open. Most tests change a slot record
 * or tick a control, then read back captions, enabled states, state fields and shown dialogs. A
 * second fixture publishes a pty as port 1 to check the line settings, the stop codes sent on
 * closing, and a receive handler that runs during teardown. Window placement and caption file
 * names are tested on their own.
 */
#include <gtest/gtest.h>

#include "../platform/Eventually.h"
#include "../serial/SerialTestSupport.h"
#include "core/MessageTexts.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "ui/Main.h"

using namespace platform;
using ui::TMainForm;

namespace {

// Each hook writes into a member of this fixture, so a test reads what the window drew, sent or
// asked about. Slots are indexed 1 to 4, in the order A1, A2, B1, B2.
struct FormFixture : ::testing::Test {
    // No ports: the tests never touch the machine's own serial devices.
    serial::test::FakeMachine machine;
    HeadlessApplication app;
    ScriptedDialogs dialogs;
    std::vector<int> drawn;
    bool portOpen = false;
    std::vector<std::uint8_t> sent;
    std::unique_ptr<TMainForm> form;

    void SetUp() override { Make(); }
    // Make can run again in the middle of a test to build a fresh window with the same recorders.
    // It does not reset portOpen or sent, so a test sets those itself after calling it.
    void Make() {
        ui::MainFormHooks hooks;
        hooks.DecimalSeparator = ',';
        hooks.DrawSlotWave = [this](int slot) { drawn.push_back(slot); };
        // The hook reads portOpen at the moment it is called, so flipping the flag takes effect on
        // the window's next refresh and needs no rebuild.
        hooks.PortOpen = [this] { return portOpen; };
        hooks.SendByte = [this](std::uint8_t b) { sent.push_back(b); };
        hooks.Ports = &machine.Directory;
        form = std::make_unique<TMainForm>(app, dialogs, hooks);
        // Draws made while the window is being built are dropped, so `drawn` holds only the
        // redraws that a test causes.
        drawn.clear();
    }
    core::SampleDesc_T& SlotRec(int slot) { return form->State().Slots[slot]; }
    ui::SlotControls& Ui(int slot) { return form->Slot[slot]; }
};

}  // namespace

// At start-up each slot holds three data bytes, the first of them 0. The servo track holds 4096
// values, all of them 127, and the work buffer is 1048576 bytes.
TEST_F(FormFixture, StartUpShowsEmptySlotsCaptionsAndAFlatServoCurve) {
    EXPECT_EQ(form->Caption(), "Brio+Prog - CZECH pro KOLIBRI    ");
    EXPECT_EQ(Ui(1).Group->Caption(), "   Vzorek    A1 (krátký stisk)      ");
    EXPECT_EQ(Ui(2).Group->Caption(), "   Vzorek    A2 dlouhý stisk        ");
    EXPECT_EQ(Ui(3).Group->Caption(), "   Vzorek    B1 (krátký stisk)      ");
    EXPECT_EQ(Ui(4).Group->Caption(), "   Vzorek    B2 dlouhý stisk        ");
    EXPECT_EQ(form->ProgGroup.Caption(), "Využití paměti    :0kB");
    EXPECT_EQ(form->Gauge.Progress(), 0);
    EXPECT_EQ(form->Gauge.ForeColor(), colors::Green);
    EXPECT_TRUE(form->A16kHz.Checked());
    EXPECT_TRUE(form->B16kHz.Checked());
    EXPECT_FALSE(form->DownLoad.Enabled());
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        const auto& data = form->State().SampleData[slot];
        ASSERT_EQ(data.size(), 3u);
        EXPECT_EQ(data[0], 0);
        EXPECT_TRUE(SlotRec(slot).Used);
        EXPECT_TRUE(SlotRec(slot).Modified);
        EXPECT_EQ(SlotRec(slot).Wave.Width(), 256);
        EXPECT_EQ(SlotRec(slot).Wave.Height(), 64);
        EXPECT_EQ(Ui(slot).RdGrp->ItemIndex(), 0);
        EXPECT_EQ(Ui(slot).Time->Caption(), "Čas : 0ms");
        EXPECT_EQ(Ui(slot).Size->Caption(), "Vel. : 0B");
        EXPECT_TRUE(Ui(slot).Phase1->Enabled());
        for (auto* item :
             {Ui(slot).Phase2, Ui(slot).Phase3, Ui(slot).Clear, Ui(slot).Upload, Ui(slot).Save})
            EXPECT_FALSE(item->Enabled()) << item->Name();
    }
    const auto& track = form->State().ServoTrack;
    ASSERT_EQ(track.size(), 4096u);
    EXPECT_TRUE(std::all_of(track.begin(), track.end(), [](auto v) { return v == 127; }));
    EXPECT_EQ(form->State().WorkBuffer.size(), 1048576u);
    EXPECT_EQ(form->Text("Ok1"), "Ok.     ");
    EXPECT_TRUE(dialogs.Shown.empty());
}

// The expected positions match left = (width − 593) / 2 and top = (height − 710) / 2 − 20, each
// held at 0. For example 1366×768 gives (1366 − 593) / 2 = 386 and (768 − 710) / 2 − 20 = 9, and a
// 749-high screen gives 19 − 20, held at 0.
TEST(FormPlacement, CentresAboveTheMiddleAndNeverLeavesTheScreen) {
    // Outer window: 585 + 8 wide, 676 + 34 = 710 high.
    const struct {
        ScreenSize screen;
        int left, top;
    } cases[] = {
        {{1920, 1080}, (1920 - 593) / 2, 165},
        {{800, 600}, 103, 0},  // shorter than the window plus 40
        {{500, 749}, 0, 0},    // narrower than the window
        {{1366, 768}, 386, 9},
    };
    // The screen size has to be set before the window is built, so each case gets its own machine,
    // application and window.
    for (const auto& c : cases) {
        serial::test::FakeMachine machine;
        HeadlessApplication app;
        app.SetPrimaryScreen(c.screen);
        ScriptedDialogs dialogs;
        ui::MainFormHooks hooks;
        hooks.Ports = &machine.Directory;
        TMainForm form(app, dialogs, hooks);
        EXPECT_EQ(form.Left(), c.left) << c.screen.Width;
        EXPECT_EQ(form.Top(), c.top) << c.screen.Height;
    }
}

// Ticking the button function empties A2 (length, file and Used), makes A1 loop with its first
// mode item disabled, and greys out A2's controls. The 8 kHz rate survives because A2 was not
// looping.
TEST_F(FormFixture, ButtonFunctionEmptiesTheSecondSlotAndForcesTheFirstToLoop) {
    SlotRec(1).Phase1File = "/home/zvuky/motor.wav";
    SlotRec(2).Phase1File = "/home/zvuky/horn.wav";
    SlotRec(2).Phase1Len = 20000;
    SlotRec(2).TotalLen = 20001;
    form->A8kHz.SetChecked(true);
    form->AMomentary.SetChecked(true);

    EXPECT_EQ(SlotRec(2).Phase1Len, 0);
    EXPECT_EQ(SlotRec(2).Phase1File, "");
    EXPECT_FALSE(SlotRec(2).Used);
    EXPECT_TRUE(SlotRec(1).Momentary && SlotRec(2).Momentary);
    EXPECT_EQ(Ui(1).RdGrp->ItemIndex(), 1);
    EXPECT_TRUE(SlotRec(1).Loop);
    EXPECT_FALSE(Ui(1).RdGrp->ItemEnabled(0));
    EXPECT_FALSE(Ui(2).Group->Enabled());
    EXPECT_FALSE(Ui(2).RdGrp->Enabled());
    EXPECT_FALSE(Ui(2).Test->Enabled());
    EXPECT_EQ(Ui(1).Group->Caption(), "   Vzorek    A1  (Funkce tlačítka) motor.wav");
    EXPECT_EQ(Ui(2).Group->Caption(), "   Vzorek    A2        (N/A)        ");
    EXPECT_TRUE(form->A8kHz.Checked());  // A2 stayed on "BEZsmyčky": the rate stays
    EXPECT_EQ(form->ProgGroup.Caption(), "Využití paměti    :0kB");

    // Unticking empties nothing and gives A2 back; its test button only with a port.
    SlotRec(1).Phase1Len = 5000;
    form->AMomentary.SetChecked(false);
    EXPECT_EQ(SlotRec(1).Phase1Len, 5000);
    EXPECT_EQ(Ui(1).RdGrp->ItemIndex(), 1);
    EXPECT_TRUE(Ui(1).RdGrp->ItemEnabled(0));
    EXPECT_TRUE(Ui(2).Group->Enabled());
    EXPECT_TRUE(Ui(2).RdGrp->Enabled());
    EXPECT_FALSE(Ui(2).Test->Enabled());
    EXPECT_TRUE(SlotRec(2).Used);
    portOpen = true;
    // A2's test button is enabled only once a port is open and a refresh has run.
    form->ApplySlotSettings(0);
    EXPECT_TRUE(Ui(2).Test->Enabled());
}

// In contrast to the test above, B2 is looping in three-phase mode, so the button function puts
// channel B back to 16 kHz and B2's mode back to item 0.
TEST_F(FormFixture, ButtonFunctionOnALoopingSecondSlotSetsTheChannelBackTo16kHz) {
    form->B8kHz.SetChecked(true);
    Ui(4).RdGrp->SetItemIndex(2);
    ASSERT_TRUE(SlotRec(4).ThreePhase);
    form->BMomentary.SetChecked(true);
    EXPECT_TRUE(form->B16kHz.Checked());
    EXPECT_FALSE(SlotRec(3).Rate8k);
    EXPECT_EQ(Ui(4).RdGrp->ItemIndex(), 0);
    EXPECT_FALSE(SlotRec(4).ThreePhase);
    // Channel A is untouched.
    EXPECT_FALSE(form->AMomentary.Checked());
    EXPECT_TRUE(SlotRec(2).Used);
}

TEST_F(FormFixture, ThreePhaseModeEnablesThePhaseItemsAndKeepsLoadedPhases) {
    SlotRec(4).Phase2Len = 10;
    // ClickItem goes through the click handler and causes exactly one redraw of slot 4. Leaving
    // loop mode then disables the phase items but leaves the loaded Phase2Len as it was.
    Ui(4).RdGrp->ClickItem(2);
    EXPECT_TRUE(Ui(4).Phase2->Enabled());
    EXPECT_TRUE(Ui(4).Phase3->Enabled());
    EXPECT_TRUE(SlotRec(4).Loop && SlotRec(4).ThreePhase);
    EXPECT_EQ(drawn, std::vector<int>{4});
    Ui(4).RdGrp->ClickItem(1);
    EXPECT_FALSE(Ui(4).Phase2->Enabled());
    EXPECT_FALSE(Ui(4).Phase3->Enabled());
    EXPECT_EQ(SlotRec(4).Phase2Len, 10);
    EXPECT_FALSE(Ui(3).Phase2->Enabled());
}

// The same 15625 samples read 1000 ms before the click and 2000 ms after it. The rate change
// covers both A slots, leaves B1 alone and redraws nothing.
TEST_F(FormFixture, RateChangeRewritesTimesWithoutRedrawing) {
    SlotRec(1).Phase1Len = 15625;
    form->ApplySlotSettings(0);
    EXPECT_EQ(Ui(1).Time->Caption(), "Čas : 1000ms");
    drawn.clear();
    form->A8kHz.Click();
    EXPECT_EQ(Ui(1).Time->Caption(), "Čas : 2000ms");
    EXPECT_TRUE(SlotRec(1).Rate8k && SlotRec(2).Rate8k);
    EXPECT_FALSE(SlotRec(3).Rate8k);
    EXPECT_TRUE(drawn.empty());
}

// The path loses its directory, and then the text from the first "##" up to the extension. "##"
// inside a directory name does not count, and a name with no extension keeps only the part before
// the hashes.
TEST(CaptionFileName, HidesTheTextFromHashesToTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/zvuky/motor##start.wav", "motor.wav"},
        {"abc##def", "abc"},
        {"/home/a##b/motor.wav", "motor.wav"},
        {"/x/plain.raw", "plain.raw"},
        {"", ""},
        {"a##b##c.pcm", "a.pcm"},
    };
    for (auto [path, shown] : cases)
        EXPECT_EQ(ui::CaptionFileName(path), shown) << path;
}

// Lock disables the menus, both channel groups and the write button. Children such as AMomentary
// and MIQuit become effectively disabled through their parents, not by their own flags.
TEST_F(FormFixture, LockAndUnlockCoverMenusChannelsAndTheWriteButton) {
    form->LockUi();
    for (Control* c : std::initializer_list<Control*>{
             form->MFile, form->MCOM, form->MQuest, &form->AGroup, &form->BGroup, &form->DownLoad})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_FALSE(form->AMomentary.EffectivelyEnabled());
    EXPECT_FALSE(form->MIQuit->EffectivelyEnabled());
    form->UnlockUi();
    EXPECT_TRUE(form->DownLoad.Enabled());  // even though it was disabled before
    EXPECT_TRUE(form->AMomentary.EffectivelyEnabled());
}

// Clearing A2 resets its rate and mode and sets TotalLen to 0. StartBlock and the buffer's size
// are kept, and only its first byte becomes 0. The Clear and Save items are then disabled again.
TEST_F(FormFixture, ClearingA2ThroughItsMenuResetsRateAndModeButKeepsTheBuffer) {
    form->A8kHz.SetChecked(true);
    Ui(2).RdGrp->SetItemIndex(1);
    form->State().SampleData[2].assign(5000, 128);
    SlotRec(2).Phase1Len = 4999;
    SlotRec(2).TotalLen = 5000;
    SlotRec(2).StartBlock = 40;
    Ui(2).Clear->SetEnabled(true);
    Ui(2).Save->SetEnabled(true);

    Ui(2).Clear->Click();

    EXPECT_TRUE(form->A16kHz.Checked());
    EXPECT_EQ(Ui(2).RdGrp->ItemIndex(), 0);
    EXPECT_TRUE(SlotRec(2).Used);
    EXPECT_EQ(SlotRec(2).TotalLen, 0);
    EXPECT_EQ(SlotRec(2).StartBlock, 40);
    EXPECT_EQ(form->State().SampleData[2].size(), 5000u);
    EXPECT_EQ(form->State().SampleData[2][0], 0);
    EXPECT_FALSE(Ui(2).Clear->Enabled());
    EXPECT_FALSE(Ui(2).Save->Enabled());
}

// One slot of 1048576 samples overfills the memory. Each refresh shows the warning again, two
// calls giving two dialogs, while the gauge stays full and red.
TEST_F(FormFixture, OverFullMemoryWarnsOnEveryRefreshWithAFullRedGauge) {
    SlotRec(1).Phase1Len = 1048576;
    form->ApplySlotSettings(0);
    form->ApplySlotSettings(0);
    ASSERT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(dialogs.Shown[0].Text, core::texts::Mem2);
    EXPECT_EQ(dialogs.Shown[0].Caption, "Informace      ");
    EXPECT_EQ(form->Gauge.Progress(), 100);
    EXPECT_EQ(form->Gauge.ForeColor(), colors::Red);
    // Without the warning (the command line), the gauge alone says it.
    form->SlotTableRoutines().SetMemoryWarning(false);
    form->ApplySlotSettings(0);
    EXPECT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(form->Gauge.Progress(), 100);
}

// Quitting through the menu with no open port sends nothing. The window's close button with an
// open port sends the four codes and empties the work buffer. OnClosed runs once per window, so it
// is set again on the rebuilt one.
TEST_F(FormFixture, ClosingSendsTheStopCodesOnlyWithAnOpenPort) {
    int closed = 0;
    form->OnClosed = [&] { ++closed; };
    form->MIQuit->Click();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(closed, 1);

    Make();
    portOpen = true;
    form->OnClosed = [&] { ++closed; };
    form->Close();  // the window's close button
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x21, 0x22, 0xA7, 0x24}));
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(form->State().WorkBuffer.empty());
}

// Three lines where the build names the project's web address, two without one: no
// invented address.
TEST_F(FormFixture, InfoBoxIsOnePlatformBoxWithTheVersionNoticeAndAddress) {
    form->MIInfo->Click();
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    const auto& box = dialogs.Shown[0];
    EXPECT_EQ(box.Caption, "Informace");
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
    // The homepage comes from a build macro. When it is empty, the box keeps only the first two
    // lines, which are joined by "\r".
    const std::string homepage = BRIOPROG_HOMEPAGE;
    std::string expected = "        Brio+Prog (1.10.cz)\r    © 2026 Vývojáři Brio+Prog pro Linux";
    if (!homepage.empty()) expected += "\r        " + homepage;
    EXPECT_EQ(box.Text, expected);
    EXPECT_EQ(box.Text.find("example"), std::string::npos);
}

// The status bar follows the application's hint, and an empty hint blanks it rather than leaving
// the old text.
TEST_F(FormFixture, HintsGoToTheStatusBarAlsoWhenEmpty) {
    app.SetHint("COM3: /dev/ttyUSB0");
    EXPECT_EQ(form->Status.SimpleText(), "COM3: /dev/ttyUSB0");
    app.SetHint("");
    EXPECT_EQ(form->Status.SimpleText(), "");
}

// Tags are looked up by control name. The shortcut values are compared as plain numbers.
TEST_F(FormFixture, ControlsAreFoundByNameWithTheirTags) {
    const std::pair<const char*, int> tagged[] = {
        {"A16kHz", 1}, {"B8kHz", 3},  {"BMomentary", 3}, {"RdGrpB1", 3}, {"A2Group", 2},
        {"Clear3", 4}, {"POSave", 1}, {"MenuItem7", 3},  {"A1Hilf", 1},  {"Upload1", 2},
    };
    for (auto [name, tag] : tagged) {
        Control* c = form->Find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->Tag(), tag) << name;
    }
    EXPECT_EQ(form->MIQuit->ShortCut(), 16465);
    EXPECT_EQ(form->MIUploadall->ShortCut(), 16449);
    EXPECT_EQ(form->MIDownload->ShortCut(), 16452);
    EXPECT_FALSE(form->MCOM->AutoHotkeys());
    EXPECT_NE(form->Find("A1SrvTrkBr19"), nullptr);
    EXPECT_EQ(form->Find("Timer2"), &form->Timer2);
    EXPECT_FALSE(form->Slot[1].Test->ShowHint());
    EXPECT_TRUE(form->Slot[2].Test->ShowHint());
}

namespace {
// A module on a pty published as port 1.
struct FormSerial : ::testing::Test {
    // The module's pty must be published as port number 1, since the window's Serial1 expects port
    // 1.
    void SetUp() override { ASSERT_EQ(machine.Publish("brio0", module.SlavePath), 1); }
    // openPort: no scan at start-up; the window's port 1 is opened as a connect would.
    std::unique_ptr<TMainForm> Form(bool openPort) {
        ui::MainFormHooks hooks;
        hooks.Ports = &machine.Directory;
        // An empty scan hook replaces the start-up scan, and SetActive then opens port 1 directly.
        if (openPort) hooks.ScanPorts = [] {};
        auto form = std::make_unique<TMainForm>(app, dialogs, hooks);
        if (openPort) form->Serial1->SetActive(true);
        return form;
    }
    serial::test::FakeMachine machine;
    serial::test::Pty module;
    HeadlessApplication app;
    ScriptedDialogs dialogs;
};
}  // namespace

// The closed port's settings are checked, and closing then sends nothing: a 100 ms wait for a
// single byte returns empty.
TEST_F(FormSerial, StartUpSetsTheModuleLineAndClosingStopsTestsOnTheOpenPort) {
    // The start-up scan lists the module's port and leaves it closed: no entry is ticked
    // yet.
    {
        auto started = Form(false);
        TMainForm& form = *started;
        ASSERT_NE(form.Serial1, nullptr);
        EXPECT_FALSE(form.Serial1->Active());
        EXPECT_EQ(form.Serial1->Port(), 1);
        EXPECT_EQ(form.Serial1->Baudrate(), 57600);
        EXPECT_EQ(form.Serial1->DataBits(), serial::d8bit);
        EXPECT_EQ(form.Serial1->NotifyErrors(), serial::neEvent);
        // The COM menu holds three items, and the published port appears as item 2, "COM1".
        ASSERT_EQ(form.MCOM->Count(), 3);
        EXPECT_EQ(form.MCOM->Item(2).Caption(), "COM1");
        EXPECT_EQ(form.Serial1->MessageStartChar(), 255);
        EXPECT_EQ(form.Serial1->MessageEndChar(), 0);
        EXPECT_EQ(form.Serial1->MessageAppendCount(), 256);
        EXPECT_FALSE(form.Link().CaptureOn());
        form.Close();
        EXPECT_TRUE(module.Receive(1, 100).empty());
    }

    // With port 1 open, closing sends the four stop codes and nothing else.
    auto opened = Form(true);
    TMainForm& form = *opened;
    ASSERT_TRUE(form.Serial1->Active());
    form.Close();
    // Asking for up to five bytes means any fifth byte after the stop codes would show up here.
    EXPECT_EQ(module.Receive(5, 500), (std::vector<std::uint8_t>{0x21, 0x22, 0xA7, 0x24}));
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(FormSerial, HandOversRunWhileTheWindowIsTornDownSeeAWholeWindow) {
    auto form = Form(true);
    ASSERT_TRUE(form->Serial1->Active());
    TMainForm* window = form.get();
    // The child count of channel A's group is taken while the window is whole, so it can be
    // compared with what the handler sees during teardown.
    const std::size_t wholeChannelA = window->AGroup.Children().size();

    // A byte arrives just before the window goes: the event thread hands it over and waits,
    // so closing the port runs the receive handler during the teardown.
    int runs = 0;
    std::size_t seenChannelA = 0;
    // The handler counts its runs, records what channel A held at that moment, and drains every
    // waiting byte.
    window->Serial1->OnRxData = [&](serial::TSerial& s) {
        ++runs;
        seenChannelA = window->AGroup.Children().size();
        std::uint8_t b;
        while (s.ReadByte(b) == 1) {
        }
    };
    // The window goes once the handler's call waits in the queue (nothing runs the queue
    // meanwhile: this is the UI thread).
    const std::size_t pendingBefore = app.PendingCalls();
    module.Send({0x55});
    // The test waits until the event thread has queued its hand-over. Nothing drains the queue
    // from this thread, so the handler has not run yet.
    ASSERT_TRUE(testsupport::Eventually([&] { return app.PendingCalls() > pendingBefore; }));
    ASSERT_EQ(runs, 0);
    // Destroying the window closes the port, and that runs the queued handler exactly once, while
    // the slot groups are still attached to channel A.
    form.reset();
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(seenChannelA, wholeChannelA);  // the slot groups were still in channel A
}
