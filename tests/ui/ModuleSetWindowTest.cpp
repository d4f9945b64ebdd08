// "Uložit sadu…" and "Otevřít sadu…": a set saved in one run opens in the next with every
// slot, setting and the servo curve as it was; a bad file or a "Ne" changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../files/TempDir.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "ui/Main.h"

namespace {

using files::testing_support::TempDir;

struct WindowRun {
    platform::HeadlessApplication app;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<ui::TMainForm> form;
    WindowRun() {
        ui::MainFormHooks hooks;
        hooks.DecimalSeparator = ',';
        hooks.CreateSerial = [] {};
        hooks.ScanPorts = [] {};
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
    }
    void Load(int slot, int phase, const std::string& path) {
        dialogs.OpenAnswers.push_back(path);
        form->ImportRoutines().LoadPhase(slot, phase);
    }
};

struct ModuleSetWindow : ::testing::Test {
    TempDir dir;
    std::string Raw(const std::string& name, std::size_t n, int start) {
        std::vector<char> bytes(n);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(1 + (start + static_cast<int>(i)) % 254);
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        return path;
    }
    // Slots of every kind: A1 looping with the switch output and a shaped servo curve, A2
    // with three phases, channel B at 8 kHz with the button function.
    void Fill(WindowRun& run) {
        ui::TMainForm& f = *run.form;
        run.Load(1, 1, Raw("a1.raw", 3000, 0));
        f.Slot[1].RdGrp->SetItemIndex(1);
        f.Slot[2].RdGrp->SetItemIndex(2);
        run.Load(2, 1, Raw("in.raw", 100, 7));
        run.Load(2, 2, Raw("loop.raw", 300, 50));
        run.Load(2, 3, Raw("out.raw", 40, 90));
        f.B8kHz.Click();
        f.BMomentary.Click();
        run.Load(3, 1, Raw("b1.raw", 700, 3));
        f.A1Schalt.Click();
        f.A1SrvTrkBr[4]->SetPosition(30);
        f.A1SrvTrkBr[9]->SetPosition(-40);
        f.ServoRoutines().Timer2Timer(f.Timer2);
    }
};

TEST_F(ModuleSetWindow, NewItemsCloseTheDataMenuAndTheOldOnesKeepTheirPlaces) {
    WindowRun run;
    platform::MenuItem& data = *run.form->MFile;
    ASSERT_EQ(data.Count(), 9);
    EXPECT_EQ(&data.Item(0), run.form->MIUploadall);
    EXPECT_EQ(&data.Item(1), run.form->MIDownload);
    EXPECT_EQ(&data.Item(2), run.form->MIQuit);
    EXPECT_EQ(&data.Item(3), run.form->MIVerify);
    EXPECT_EQ(data.Item(3).Caption(), "Ověřit zápis");
    EXPECT_EQ(data.Item(4).Caption(), "Uložit sadu…");
    EXPECT_EQ(data.Item(5).Caption(), "Otevřít sadu…");
    EXPECT_EQ(data.Item(6).Caption(), "Zapsat do modulu");
    EXPECT_TRUE(data.Item(4).Enabled());
    EXPECT_TRUE(data.Item(5).Enabled());
    // Without a module there is nothing to write to.
    EXPECT_FALSE(data.Item(6).Enabled());
    // Shown in groups: the module's items, the sets, and "Ukončit" last.
    std::vector<std::string> shown;
    for (const platform::MenuItem* item : data.ShownItems())
        shown.push_back(item->IsSeparator() ? "-" : item->Caption());
    const std::vector<std::string> expected = {"Nahrát vše        ",
                                               "Stáhnout    ",
                                               "Zapsat do modulu",
                                               "Ověřit zápis",
                                               "-",
                                               "Uložit sadu…",
                                               "Otevřít sadu…",
                                               "-",
                                               "Ukončit    "};
    EXPECT_EQ(shown, expected);
}

TEST_F(ModuleSetWindow, ASavedSetOpensInANewRunAsItWas) {
    WindowRun first;
    Fill(first);
    ASSERT_TRUE(first.dialogs.Shown.empty());
    first.dialogs.SaveAnswers.push_back(dir / "sada");
    first.form->MISaveSet->Click();
    ASSERT_EQ(first.dialogs.SaveAsked.size(), 1u);
    EXPECT_EQ(first.dialogs.SaveAsked[0].FileName, "sada.brio");
    ASSERT_TRUE(std::filesystem::exists(dir / "sada.brio")) << first.form->Status.SimpleText();

    WindowRun second;
    second.dialogs.OpenAnswers.push_back(dir / "sada.brio");
    second.form->MIOpenSet->Click();
    ASSERT_TRUE(second.dialogs.Shown.empty()) << second.dialogs.Shown[0].Text;
    ui::TMainForm& a = *first.form;
    ui::TMainForm& b = *second.form;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const core::SampleDesc_T& x = a.State().Slots[s];
        const core::SampleDesc_T& y = b.State().Slots[s];
        EXPECT_EQ(b.State().SampleData[s], a.State().SampleData[s]);
        EXPECT_EQ(std::make_tuple(x.Phase1Len, x.Phase2Len, x.Phase3Len, x.TotalLen),
                  std::make_tuple(y.Phase1Len, y.Phase2Len, y.Phase3Len, y.TotalLen));
        EXPECT_EQ(std::make_tuple(x.Loop, x.ThreePhase, x.Rate8k, x.Momentary),
                  std::make_tuple(y.Loop, y.ThreePhase, y.Rate8k, y.Momentary));
        EXPECT_EQ(std::make_tuple(x.Phase1File, x.Phase2File, x.Phase3File),
                  std::make_tuple(y.Phase1File, y.Phase2File, y.Phase3File));
        EXPECT_EQ(b.Slot[s].RdGrp->ItemIndex(), a.Slot[s].RdGrp->ItemIndex());
        EXPECT_EQ(b.Slot[s].Group->Caption(), a.Slot[s].Group->Caption());
        EXPECT_EQ(b.Slot[s].Time->Caption(), a.Slot[s].Time->Caption());
    }
    EXPECT_TRUE(b.B8kHz.Checked());
    EXPECT_TRUE(b.A16kHz.Checked());
    EXPECT_TRUE(b.BMomentary.Checked());
    EXPECT_FALSE(b.AMomentary.Checked());
    EXPECT_TRUE(b.A1Schalt.Checked());
    EXPECT_EQ(b.State().ServoTrack, a.State().ServoTrack);
    for (int k = 1; k <= core::ServoPointCount; ++k)
        EXPECT_EQ(b.A1SrvTrkBr[k]->Position(), a.A1SrvTrkBr[k]->Position()) << k;
    // The set is not in the module yet: leaving or reading asks first, as after a load.
    EXPECT_TRUE(b.State().Slots[1].Modified);
}

TEST_F(ModuleSetWindow, ABadFileOrANoLeavesTheSlotsAsTheyWere) {
    WindowRun first;
    Fill(first);
    first.dialogs.SaveAnswers.push_back(dir / "sada.brio");
    first.form->MISaveSet->Click();

    WindowRun run;
    run.Load(1, 1, Raw("mine.raw", 500, 1));
    const core::ByteBuffer mine = run.form->State().SampleData[1];
    // Unsaved A1: the question comes first, and "Ne" ends it before any file is asked for.
    run.dialogs.ChoiceAnswers.push_back(1);
    const std::size_t asked = run.dialogs.OpenAsked.size();
    run.form->MIOpenSet->Click();
    ASSERT_EQ(run.dialogs.Shown.size(), 1u);
    EXPECT_NE(run.dialogs.Shown[0].Text.find("A1"), std::string::npos);
    EXPECT_EQ(run.dialogs.OpenAsked.size(), asked);

    // A cut copy of the set: refused with a Czech message, in the status bar as well.
    std::filesystem::copy_file(dir / "sada.brio", dir / "cut.brio");
    std::filesystem::resize_file(dir / "cut.brio",
                                 std::filesystem::file_size(dir / "cut.brio") - 1);
    run.dialogs.Shown.clear();
    run.dialogs.ChoiceAnswers.push_back(0);
    run.dialogs.OpenAnswers.push_back(dir / "cut.brio");
    run.form->MIOpenSet->Click();
    ASSERT_EQ(run.dialogs.Shown.size(), 2u);
    EXPECT_EQ(run.dialogs.Shown[1].Type, platform::MsgDlgType::Error);
    EXPECT_EQ(run.dialogs.Shown[1].Text, "Soubor sady je zkrácený! (" + (dir / "cut.brio") + ")");
    EXPECT_EQ(run.form->Status.SimpleText(), run.dialogs.Shown[1].Text);
    EXPECT_EQ(run.form->State().SampleData[1], mine);
    EXPECT_EQ(run.form->State().Slots[2].Phase1Len, 0);
    EXPECT_FALSE(run.form->A1Schalt.Checked());

    // Yes, and the whole file: the set replaces the slots.
    run.dialogs.ChoiceAnswers.push_back(0);
    run.dialogs.OpenAnswers.push_back(dir / "sada.brio");
    run.form->MIOpenSet->Click();
    EXPECT_EQ(run.form->State().SampleData[1], first.form->State().SampleData[1]);
    EXPECT_EQ(run.form->State().Slots[2].Phase2Len, 300);
}

TEST_F(ModuleSetWindow, ASetIsCheckedAgainstTheModuleKnownWhenItOpens) {
    // Three slots of 20000 samples: they fit a 64 KiB module of 256-byte pages, but with
    // 16384-byte pages A1 takes two pages and leaves B2 no page inside the memory.
    WindowRun first;
    for (int s = 1; s <= 3; ++s)
        first.Load(s, 1, Raw("s" + std::to_string(s) + ".raw", 20000, s));
    first.dialogs.SaveAnswers.push_back(dir / "sada.brio");
    first.form->MISaveSet->Click();
    ASSERT_TRUE(first.dialogs.Shown.empty()) << first.dialogs.Shown[0].Text;

    WindowRun run;
    run.Load(1, 1, Raw("mine.raw", 500, 1));
    const core::ByteBuffer mine = run.form->State().SampleData[1];
    // As the connect to such a module leaves them.
    run.form->State().MemorySize = 65536;
    run.form->State().PageSize = 16384;
    run.dialogs.ChoiceAnswers.push_back(0);
    run.dialogs.OpenAnswers.push_back(dir / "sada.brio");
    run.form->MIOpenSet->Click();
    ASSERT_EQ(run.dialogs.Shown.size(), 2u);
    const std::string refusal =
        "Sada se do modulu nevejde: slot A1 se nevejde do paměti 65536 B "
        "se stránkou 16384 B! (" +
        (dir / "sada.brio") + ")";
    EXPECT_EQ(run.dialogs.Shown[1].Type, platform::MsgDlgType::Error);
    EXPECT_EQ(run.dialogs.Shown[1].Text, refusal);
    EXPECT_EQ(run.form->Status.SimpleText(), refusal);
    EXPECT_EQ(run.form->State().SampleData[1], mine);
    EXPECT_EQ(run.form->State().Slots[1].Phase1Len, 500);
    EXPECT_EQ(run.form->State().Slots[2].Phase1Len, 0);

    // The same set opens for a module with the small pages.
    run.form->State().PageSize = 256;
    run.dialogs.ChoiceAnswers.push_back(0);
    run.dialogs.OpenAnswers.push_back(dir / "sada.brio");
    run.form->MIOpenSet->Click();
    EXPECT_EQ(run.dialogs.Shown.size(), 3u);
    EXPECT_EQ(run.form->State().Slots[3].Phase1Len, 20000);
}

// The forms a slot takes in the window, each saved and opened in a new run as it was.
TEST_F(ModuleSetWindow, SlotsOfEveryFormTheWindowMakesOpenAgain) {
    const std::vector<std::function<void(WindowRun&)>> setups = {
        [&](WindowRun& run) {
            ui::TMainForm& f = *run.form;
            // A1: three phases loaded, then one phase, then phase 1 again: the hidden phases
            // stay behind the end marker.
            f.Slot[1].RdGrp->SetItemIndex(2);
            run.Load(1, 1, Raw("a.raw", 300, 1));
            run.Load(1, 2, Raw("b.raw", 200, 2));
            run.Load(1, 3, Raw("c.raw", 100, 3));
            f.Slot[1].RdGrp->SetItemIndex(1);
            run.Load(1, 1, Raw("d.raw", 50, 4));
            // A2: a sound cleared, then three phases with phase 1 only: the old bytes stand
            // where phase 2's separator and the end marker would go.
            run.Load(2, 1, Raw("e.raw", 400, 5));
            f.Slot[2].Clear->Click();
            f.Slot[2].RdGrp->SetItemIndex(2);
            run.Load(2, 1, Raw("f.raw", 30, 6));
            EXPECT_EQ(f.State().SampleData[2][30], 255);
            EXPECT_NE(f.State().SampleData[2][31], 0);
            // B1: one phase, then switched to three phases and phase 3 loaded.
            run.Load(3, 1, Raw("g.raw", 60, 7));
            f.Slot[3].RdGrp->SetItemIndex(2);
            run.Load(3, 3, Raw("h.raw", 70, 8));
            // B2: three phases, phase 2 only.
            f.Slot[4].RdGrp->SetItemIndex(2);
            run.Load(4, 2, Raw("i.raw", 80, 9));
        },
        [&](WindowRun& run) {
            ui::TMainForm& f = *run.form;
            // A1: cleared, keeping its old bytes behind the end marker.
            run.Load(1, 1, Raw("a.raw", 300, 1));
            f.Slot[1].Clear->Click();
            // A2: three phases, phase 3 only; B1: three phases, phase 1 only; B2 as at start.
            f.Slot[2].RdGrp->SetItemIndex(2);
            run.Load(2, 3, Raw("b.raw", 90, 2));
            f.Slot[3].RdGrp->SetItemIndex(2);
            run.Load(3, 1, Raw("c.raw", 40, 3));
            // B1 back to one phase: its three-phase length and separator stay.
            f.Slot[3].RdGrp->SetItemIndex(1);
        },
    };
    for (std::size_t i = 0; i < setups.size(); ++i) {
        SCOPED_TRACE(i);
        WindowRun first;
        setups[i](first);
        ASSERT_TRUE(first.dialogs.Shown.empty()) << first.dialogs.Shown[0].Text;
        const std::string path = dir / ("forms" + std::to_string(i) + ".brio");
        first.dialogs.SaveAnswers.push_back(path);
        first.form->MISaveSet->Click();

        WindowRun second;
        second.dialogs.OpenAnswers.push_back(path);
        second.form->MIOpenSet->Click();
        ASSERT_TRUE(second.dialogs.Shown.empty()) << second.dialogs.Shown[0].Text;
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE(s);
            const core::SampleDesc_T& x = first.form->State().Slots[s];
            const core::SampleDesc_T& y = second.form->State().Slots[s];
            EXPECT_EQ(second.form->State().SampleData[s], first.form->State().SampleData[s]);
            EXPECT_EQ(std::make_tuple(x.Phase1Len, x.Phase2Len, x.Phase3Len, x.TotalLen),
                      std::make_tuple(y.Phase1Len, y.Phase2Len, y.Phase3Len, y.TotalLen));
            EXPECT_EQ(x.ThreePhase, y.ThreePhase);
        }
    }
}

TEST_F(ModuleSetWindow, ASetsServoTrackComesBackAsLongAsItWasSaved) {
    // A track grown with a long A1 (a module larger than 1 MiB) is saved whole and comes
    // back whole; a set with the start-up length replaces a longer track in full, so that
    // no tail of an earlier A1 stays behind it.
    WindowRun first;
    Fill(first);
    core::ByteBuffer& track = first.form->State().ServoTrack;
    const core::ByteBuffer shortTrack = track;
    track.resize(5000);
    for (std::size_t i = 0; i < track.size(); ++i)
        track[i] = static_cast<std::uint8_t>(2 + i % 250);
    const core::ByteBuffer longTrack = track;
    first.dialogs.SaveAnswers.push_back(dir / "long.brio");
    first.form->MISaveSet->Click();
    track = shortTrack;
    first.dialogs.SaveAnswers.push_back(dir / "short.brio");
    first.form->MISaveSet->Click();
    ASSERT_TRUE(first.dialogs.Shown.empty()) << first.dialogs.Shown[0].Text;

    WindowRun second;
    second.dialogs.OpenAnswers.push_back(dir / "long.brio");
    second.form->MIOpenSet->Click();
    ASSERT_TRUE(second.dialogs.Shown.empty()) << second.dialogs.Shown[0].Text;
    EXPECT_EQ(second.form->State().ServoTrack, longTrack);
    second.dialogs.ChoiceAnswers.push_back(0);  // the open set is not in a module
    second.dialogs.OpenAnswers.push_back(dir / "short.brio");
    second.form->MIOpenSet->Click();
    EXPECT_EQ(second.form->State().ServoTrack, shortTrack);
}

}  // namespace
