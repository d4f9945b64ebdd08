#pragma once
// The whole program against the virtual module: a window model on the headless
// application, its real serial component, and the module on a pseudo-terminal published
// in a private folder, so the window's port scan finds it as port 1.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "../serial/SerialTestSupport.h"
#include "core/MessageTexts.h"
#include "platform/HeadlessApplication.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SilentAbort.h"
#include "sim/PtyRunner.h"
#include "ui/Main.h"

namespace linklayer::test {

class ModuleRig {
public:
    // Starts a module with these options (folder and name are the rig's own).
    void StartModule(sim::RunnerOptions options = {}) {
        options.Folder = machine.Root.Path + "/run";
        options.Name = "brio" + std::to_string(modules_++);
        Runner = std::make_unique<sim::PtyRunner>(std::move(options));
        std::string error;
        ASSERT_TRUE(Runner->Start(error)) << error;
        machine.Directory.Refresh();
    }
    // A module of 8 KiB with 256-byte pages, and the window, not yet connected: slots loaded
    // now are loaded for the default 1 MiB, as for a larger module than this one.
    void StartSmallModuleAndWindow() {
        sim::RunnerOptions options;
        options.Config.MemorySize = 8192;
        options.Config.PageSize = 256;
        StartModule(options);
        StartWindow();
    }
    void StartWindow() {
        ui::MainFormHooks hooks;
        hooks.Ports = &machine.Directory;
        Form = std::make_unique<ui::TMainForm>(App, Dialogs, hooks);
    }
    // The COM item with this caption, or nullptr.
    platform::MenuItem* PortItem(const std::string& caption) const {
        for (int i = 2; i < Form->MCOM->Count(); ++i)
            if (Form->MCOM->Item(i).Caption() == caption) return &Form->MCOM->Item(i);
        return nullptr;
    }
    // A user's choice: what the user does enters through a dispatch point.
    void UserClick(platform::MenuItem& item) {
        platform::Dispatch([&] { item.Click(); });
    }
    void UserClick(platform::Button& button) {
        platform::Dispatch([&] { button.Click(); });
    }
    // Sample bytes 1..254 in a ramp that starts at `start`.
    static std::vector<std::uint8_t> Ramp(std::size_t count, int start) {
        std::vector<std::uint8_t> v(count);
        for (std::size_t i = 0; i < count; ++i)
            v[i] = static_cast<std::uint8_t>(1 + (start + static_cast<int>(i)) % 254);
        return v;
    }
    // Loads raw bytes into a phase of a slot through the slot's pop-up, as a user does.
    void Load(int slot, int phase, const std::vector<std::uint8_t>& bytes) {
        const std::string path =
            machine.Root.Path + "/s" + std::to_string(slot) + "p" + std::to_string(phase) + ".raw";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        Dialogs.OpenAnswers.push_back(path);
        ui::SlotControls& c = Form->Slot[slot];
        UserClick(phase == 1 ? *c.Phase1 : phase == 2 ? *c.Phase2 : *c.Phase3);
    }
    // Slots of every kind, loaded as a user does: A1 loops, A2 has three phases (100, 200
    // and 50 bytes), channel B plays at 8 kHz with 600 bytes in B1, A1's output is the
    // switch, and the first four servo blocks carry 10, 20, 30, 40.
    void LoadSlotsOfEveryKind() {
        Form->Slot[1].RdGrp->SetItemIndex(1);
        Load(1, 1, Ramp(1000, 0));
        Form->Slot[2].RdGrp->SetItemIndex(2);
        Load(2, 1, Ramp(100, 7));
        Load(2, 2, Ramp(200, 50));
        Load(2, 3, Ramp(50, 90));
        Form->B8kHz.SetChecked(true);
        Load(3, 1, Ramp(600, 3));
        Form->A1Schalt.SetChecked(true);
        for (std::size_t i = 0; i < 4; ++i)
            Form->State().ServoTrack[i] = static_cast<std::uint8_t>(10 * (i + 1));
    }
    // Starts module and window and connects to the module on COM1.
    void Connect(sim::RunnerOptions options = {}) {
        StartModule(std::move(options));
        StartWindow();
        platform::MenuItem* com1 = PortItem("COM1");
        ASSERT_NE(com1, nullptr);
        UserClick(*com1);
        ASSERT_EQ(Form->Status.SimpleText(), core::texts::Modul2);
    }

    serial::test::FakeMachine machine;
    std::unique_ptr<sim::PtyRunner> Runner;
    platform::HeadlessApplication App;
    platform::ScriptedDialogs Dialogs;
    std::unique_ptr<ui::TMainForm> Form;

private:
    int modules_ = 0;
};

}  // namespace linklayer::test
