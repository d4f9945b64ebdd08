// The files the window program is started with (a desktop's "open with"), on a whole window
// model without a serial port.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/StartFiles.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "ui/Main.h"

namespace {

namespace fs = std::filesystem;

// Fixture for a whole window form on a headless application and scripted dialogs. The serial hooks
// are empty so no port is created or scanned, and each test gets its own scratch directory.
struct StartFiles : ::testing::Test {
    platform::HeadlessApplication app;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<ui::TMainForm> form;
    fs::path dir;
    std::vector<std::string> setsOpened;
    std::ostringstream err;

    void SetUp() override {
        ui::MainFormHooks hooks;
        // CreateSerial and ScanPorts do nothing and PcAudio is left null, so the form runs without
        // a serial port.
        hooks.CreateSerial = [] {};
        hooks.ScanPorts = [] {};
        hooks.PcAudio = nullptr;
        form = std::make_unique<ui::TMainForm>(app, dialogs, hooks);
        // A sound opened at start is shaped as a dropped one: the user takes the form as
        // offered (nothing trimmed or normalised).
        dialogs.TakeFormsAsOffered = true;
        // The process id and the test name keep the directory apart from other runs and from the
        // other tests.
        dir = fs::temp_directory_path() /
              ("brioprog-start-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The working directory goes back to home before dir is removed, because one test changes
        // into dir.
        fs::current_path(home);
        fs::remove_all(dir);
    }
    // Taken when the fixture is constructed, before SetUp or any test changes the current path.
    const fs::path home = fs::current_path();

    // Writes length bytes of '\x40' and returns the path. The tests check only that Phase1Len
    // equals this length.
    std::string Raw(const std::string& name, std::size_t length) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(length, '\x40');
        return path;
    }
    // The set opener only records the path and reports success, so a test sees which set files
    // reached it without opening any.
    int Open(const std::vector<std::string>& args) {
        return app::OpenStartFiles(
            *form, args,
            [this](ui::TMainForm&, const std::string& path) {
                setsOpened.push_back(path);
                return true;
            },
            err);
    }
    const core::SampleDesc_T& Slot(int slot) { return form->State().Slots[slot]; }
};

TEST_F(StartFiles, ASoundGoesIntoA1Phase1AsADropWould) {
    const std::string path = Raw("bell.raw", 300);
    // Open returns 1 when one file was taken in and 0 when every argument was an option.
    EXPECT_EQ(Open({path}), 1);
    EXPECT_EQ(Slot(core::SlotA1).Phase1File, path);
    EXPECT_EQ(Slot(core::SlotA1).Phase1Len, 300);
    // The sound form was asked about once and taken as offered, because of TakeFormsAsOffered.
    EXPECT_EQ(dialogs.FormsAsked.size(), 1u);
    for (int slot : {core::SlotA2, core::SlotB1, core::SlotB2})
        EXPECT_EQ(Slot(slot).Phase1Len, 0) << slot;
    EXPECT_TRUE(setsOpened.empty());
    EXPECT_EQ(err.str(), "");
}

TEST_F(StartFiles, OnlyTheFirstSoundIsLoadedTheOthersAreNamed) {
    const std::string first = Raw("first.raw", 100);
    const std::string second = Raw("second.raw", 200);
    EXPECT_EQ(Open({first, second}), 1);
    EXPECT_EQ(Slot(core::SlotA1).Phase1File, first);
    EXPECT_EQ(Slot(core::SlotA1).Phase1Len, 100);
    // The same sentence goes to err after the "brioprog: " prefix and to the status bar with its
    // first letter capitalised.
    const std::string line = "soubor \"" + second +
                             "\" se nenačte: při spuštění se načítá jen jeden zvuk, do fáze 1 "
                             "slotu A1";
    EXPECT_EQ(err.str(), "brioprog: " + line + "\n");
    // A file opened from the desktop has no terminal: the window says it too.
    EXPECT_EQ(form->Status.SimpleText(), "S" + line.substr(1));
}

TEST_F(StartFiles, ASetGoesToTheSetOpenerAndNotIntoASlot) {
    const struct {
        std::string arg;
        bool isSet;
    } cases[] = {
        {"/tmp/x/show.brio", true},   {"SHOW.BRIO", true},      {"a.Brio", true},
        {"/tmp/x/.brio", false},      {"show.brio.wav", false}, {"brio", false},
        {"/tmp/x/show.brio/", false},
    };
    // The ".brio" extension matches in any letter case. A bare ".brio" name, a further suffix, a
    // name without a dot and a trailing slash are not sets.
    for (const auto& c : cases)
        EXPECT_EQ(app::IsSetFile(c.arg), c.isSet) << c.arg;

    const std::string set = (dir / "show.brio").string();
    EXPECT_EQ(Open({set, (dir / "other.brio").string()}), 1);
    EXPECT_EQ(setsOpened, std::vector<std::string>{set});
    EXPECT_EQ(Slot(core::SlotA1).Phase1Len, 0);
    // The second set is named on err as not opened.
    EXPECT_NE(err.str().find("other.brio\" se neotevře"), std::string::npos) << err.str();
}

TEST_F(StartFiles, OptionsAreNamedAndSkippedUntilDoubleDash) {
    const std::string dashed = Raw("-tone.raw", 50);
    // The current directory is dir, so "-tone.raw" would find the file. Even so, without "--" it
    // is reported as an unknown option.
    fs::current_path(dir);
    EXPECT_EQ(Open({"--bogus", "-tone.raw"}), 0);
    EXPECT_EQ(Slot(core::SlotA1).Phase1Len, 0);
    EXPECT_EQ(err.str(),
              "brioprog: neznámý přepínač \"--bogus\" se nepoužije (nápověda: brioprog --help)\n"
              "brioprog: neznámý přepínač \"-tone.raw\" se nepoužije (nápověda: brioprog "
              "--help)\n");
    // err is cleared by hand because the fixture's stream keeps what the first call wrote.
    err.str("");
    EXPECT_EQ(Open({"--", "-tone.raw"}), 1);
    EXPECT_EQ(Slot(core::SlotA1).Phase1Len, 50);
    EXPECT_EQ(err.str(), "");
}

TEST_F(StartFiles, AFileTheLoaderRefusesIsReportedByTheLoaderAndTheSlotStaysEmpty) {
    const std::string missing = (dir / "missing.wav").string();
    // The return value is not checked. The loader's refusal shows exactly one dialog.
    Open({missing});
    EXPECT_EQ(Slot(core::SlotA1).Phase1Len, 0);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
}

}  // namespace
