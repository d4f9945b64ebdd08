// "Ověřit zápis" against the virtual module: what a write of the current slots sends,
// compared with what the module holds, without touching the slots.

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "../link/ModuleRig.h"
#include "transfer/ModuleVerify.h"
#include "transfer/TransferScope.h"

using linklayer::test::ModuleRig;
namespace texts = core::texts;
using Kind = transfer::SlotVerdict::Kind;

namespace {

struct ModuleVerifyEndToEnd : ::testing::Test, ModuleRig {
    // Four slots of every kind, written: A1 loops with a servo track, A2 has three phases,
    // B plays at 8 kHz; A1's output is the switch.
    void LoadAndWrite() {
        Connect();
        LoadSlotsOfEveryKind();
        UserClick(Form->DownLoad);
        ASSERT_TRUE(Dialogs.Shown.empty()) << Dialogs.Shown[0].Text;
    }
    // What the window's last verify found.
    const transfer::ModuleVerify::Verdicts& Verdicts() {
        return Form->VerifyRoutines().Last().Verdicts;
    }
    bool AllMatch() { return Form->VerifyRoutines().Last().AllMatch(); }
};

TEST_F(ModuleVerifyEndToEnd, AfterAWriteEverySlotMatchesAndNothingChanges) {
    LoadAndWrite();
    ASSERT_TRUE(Form->MIVerify->Enabled());
    const core::ProgramState before = Form->State();
    const std::size_t sentBefore = Runner->Received().size();
    UserClick(*Form->MIVerify);

    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "A1: souhlasí\rA2: souhlasí\rB1: souhlasí\rB2: souhlasí");
    EXPECT_EQ(Dialogs.Shown[0].Type, platform::MsgDlgType::Information);
    // Nothing was written: only reads went to the module.
    const auto sent = Runner->Received();
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), sent.end(), 'P'),
              0);
    // The slots, their bytes, the servo track and the output selector stay as they were.
    const core::ProgramState& after = Form->State();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(after.SampleData[s], before.SampleData[s]) << s;
        EXPECT_EQ(after.Slots[s].TotalLen, before.Slots[s].TotalLen) << s;
        EXPECT_EQ(after.Slots[s].Phase1Len, before.Slots[s].Phase1Len) << s;
    }
    EXPECT_EQ(after.ServoTrack, before.ServoTrack);
    EXPECT_TRUE(Form->A1Schalt.Checked());
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);
    EXPECT_TRUE(Form->MFile->Enabled() && Form->DownLoad.Enabled() && Form->AGroup.Enabled());
    EXPECT_EQ(App.GetCursor(), platform::Cursor::Default);
}

TEST_F(ModuleVerifyEndToEnd, TheFirstDifferenceOfEachSlotIsReported) {
    LoadAndWrite();
    // A2 lies at 4096: its byte 150 (phase 2) is changed; B1's end marker at 8192 + 600
    // is gone, so the module's slot runs on; B2's header lost its 8 kHz flag.
    std::uint8_t original = 0;
    Runner->WithModule([&](sim::Module& m) {
        original = m.Flash()[4096 + 150];
        m.Flash()[4096 + 150] = static_cast<std::uint8_t>(original + 1);
        m.Flash()[8192 + 600] = 0x42;
        m.Directory()[3].Flags = 0;
    });
    UserClick(*Form->MIVerify);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Type, platform::MsgDlgType::Error);
    EXPECT_EQ(Verdicts()[0].Result, Kind::Match);
    EXPECT_EQ(Verdicts()[1].Result, Kind::DataDiffers);
    EXPECT_EQ(Verdicts()[1].Address, 4096 + 150);
    EXPECT_EQ(Verdicts()[1].Expected, original);
    EXPECT_EQ(Verdicts()[1].Found, original + 1);
    EXPECT_EQ(Verdicts()[2].Result, Kind::DataDiffers);
    EXPECT_EQ(Verdicts()[2].Address, 8192 + 600);
    EXPECT_EQ(Verdicts()[2].Expected, 0);
    EXPECT_EQ(Verdicts()[2].Found, 0x42);
    EXPECT_EQ(Verdicts()[3].Result, Kind::HeaderDiffers);
    EXPECT_EQ(Verdicts()[3].Field, "příznaky");
    EXPECT_EQ(Verdicts()[3].Expected, 0x14);
    EXPECT_FALSE(AllMatch());
    const std::string& text = Dialogs.Shown[0].Text;
    EXPECT_NE(text.find("A2: liší se na adrese 0x001096 (4246)"), std::string::npos) << text;
}

TEST_F(ModuleVerifyEndToEnd, AModuleThatEndsASlotEarlyDiffersWhereItsZeroIs) {
    LoadAndWrite();
    Runner->WithModule([](sim::Module& m) { m.Flash()[300] = 0; });
    UserClick(*Form->MIVerify);
    EXPECT_EQ(Verdicts()[0].Result, Kind::DataDiffers);
    EXPECT_EQ(Verdicts()[0].Address, 300);
    EXPECT_EQ(Verdicts()[0].Found, 0);
    // The slots written after it are still checked.
    EXPECT_EQ(Verdicts()[1].Result, Kind::Match);
}

TEST_F(ModuleVerifyEndToEnd, AReadThatNeverEndsIsStoppedAtTheSlotsLengthAndDiffers) {
    LoadAndWrite();
    // Every block now claims that more follow.
    Runner->WithModule([](sim::Module& m) {
        sim::FaultOptions f;
        f.DamagedReadBack = true;
        m.SetFaults(f);
    });
    const std::size_t mark = Runner->Received().size();
    UserClick(*Form->MIVerify);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    // A module whose reads never end does not hold what a write sent.
    EXPECT_FALSE(AllMatch()) << Dialogs.Shown[0].Text;
    for (const auto& v : Verdicts())
        EXPECT_EQ(v.Result, Kind::ReadNeverEnds) << Dialogs.Shown[0].Text;
    EXPECT_EQ(Dialogs.Shown[0].Type, platform::MsgDlgType::Error);
    EXPECT_EQ(Form->Status.SimpleText(),
              "Ověření selhalo: A1 – nesouhlasí; A2 – nesouhlasí; B1 – nesouhlasí; B2 – "
              "nesouhlasí");
    // A1's 1001 bytes take four blocks; then the read is ended.
    const auto r = Runner->Received();
    const std::vector<std::uint8_t> a1(r.begin() + static_cast<std::ptrdiff_t>(mark), r.end());
    const std::vector<std::uint8_t> start = {'R', 0, '*', '*', '*', '*', '!'};
    ASSERT_GE(a1.size(), start.size());
    EXPECT_EQ(std::vector<std::uint8_t>(a1.begin(), a1.begin() + 7), start);
}

TEST_F(ModuleVerifyEndToEnd, ASilentModuleEndsTheVerifyWithTheTimeOutAndAHangUpSilently) {
    LoadAndWrite();
    Runner->WithModule([](sim::Module& m) {
        sim::FaultOptions f;
        f.Mute = true;
        m.SetFaults(f);
    });
    UserClick(*Form->MIVerify);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, texts::Zeit2);
    EXPECT_TRUE(Form->MFile->Enabled() && Form->DownLoad.Enabled());
    EXPECT_EQ(App.GetCursor(), platform::Cursor::Default);

    Dialogs.Shown.clear();
    const long already = Runner->WithModule([](sim::Module& m) { return m.BytesReceived(); });
    Runner->WithModule([&](sim::Module& m) {
        sim::FaultOptions f;
        f.HangUpAfterBytes = already + 4;
        m.SetFaults(f);
    });
    UserClick(*Form->MIVerify);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Form->Status.SimpleText(), std::string(transfer::PortLostText) + "A1");
    EXPECT_TRUE(Form->MFile->Enabled() && Form->DownLoad.Enabled() && Form->AGroup.Enabled());
    EXPECT_EQ(App.GetCursor(), platform::Cursor::Default);
    EXPECT_FALSE(Form->Link().CaptureOn());
    EXPECT_EQ(Form->Serial1->RxEventMode(), serial::rxNormal);
}

// The memory group shows the verify's progress while it reads, and the memory in use
// again once it has ended, whatever the verify found: as the write left it.
TEST_F(ModuleVerifyEndToEnd, TheMemoryGroupShowsTheMemoryInUseAgainAfterEveryVerify) {
    LoadAndWrite();
    auto shown = [&] {
        return std::tuple(Form->ProgGroup.Caption(), Form->Gauge.Progress(),
                          Form->Gauge.ForeColor());
    };
    const auto afterWrite = shown();
    ASSERT_NE(std::get<0>(afterWrite), texts::Fort1);
    const struct {
        const char* what;
        std::function<void(sim::FaultOptions&)> fault;
    } cases[] = {
        {"every slot matches", [](sim::FaultOptions&) {}},
        {"reads that never end", [](sim::FaultOptions& f) { f.DamagedReadBack = true; }},
        {"a silent module", [](sim::FaultOptions& f) { f.Mute = true; }},
    };
    for (const auto& c : cases) {
        Runner->WithModule([&](sim::Module& m) {
            sim::FaultOptions f;
            c.fault(f);
            m.SetFaults(f);
        });
        std::vector<std::string> captions;
        const int subscription = Form->ProgGroup.Subscribe(
            [&](platform::Control&) { captions.push_back(Form->ProgGroup.Caption()); });
        Dialogs.Shown.clear();
        UserClick(*Form->MIVerify);
        Form->ProgGroup.Unsubscribe(subscription);
        EXPECT_EQ(Dialogs.Shown.size(), 1u) << c.what;
        EXPECT_NE(std::find(captions.begin(), captions.end(), texts::Fort1), captions.end())
            << c.what;
        EXPECT_EQ(shown(), afterWrite) << c.what;
    }
}

TEST_F(ModuleVerifyEndToEnd, ALoadedSlotAWriteCannotPlaceWholeIsAMismatch) {
    // Loaded for a larger module than the one connected: a write cuts B1 and drops B2.
    StartSmallModuleAndWindow();
    Load(1, 1, Ramp(6000, 0));
    Load(3, 1, Ramp(3000, 0));
    Load(4, 1, Ramp(100, 0));
    UserClick(*PortItem("COM1"));
    UserClick(*Form->MIVerify);
    EXPECT_EQ(Verdicts()[0].Result, Kind::HeaderDiffers);  // nothing written yet
    EXPECT_EQ(Verdicts()[2].Result, Kind::HeaderDiffers);
    EXPECT_EQ(Verdicts()[3].Result, Kind::DoesNotFit);
    EXPECT_FALSE(AllMatch());

    UserClick(Form->DownLoad);
    Dialogs.Shown.clear();
    UserClick(*Form->MIVerify);
    // The write cut B1 and emptied B2, and the window shows them so: it now matches the
    // module, B2's empty header included.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Verdicts()[static_cast<std::size_t>(s)].Result, Kind::Match) << s;
    EXPECT_TRUE(AllMatch());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Type, platform::MsgDlgType::Information);
}

TEST_F(ModuleVerifyEndToEnd, TheItemComesOnWithTheConnect) {
    StartModule();
    StartWindow();
    EXPECT_FALSE(Form->MIVerify->Enabled());
    EXPECT_EQ(Form->MIVerify->Caption(), "Ověřit zápis");
    // After the items the window always had; the set items follow it.
    EXPECT_EQ(&Form->MFile->Item(3), Form->MIVerify);
    UserClick(*PortItem("COM1"));
    EXPECT_TRUE(Form->MIVerify->Enabled());
}

}  // namespace
