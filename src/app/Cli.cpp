#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/CliDialogs.h"
#include "app/CliProgress.h"
#include "core/MessageTexts.h"
#include "platform/HeadlessApplication.h"
#include "platform/SilentAbort.h"
#include "transfer/TransferRules.h"
#include "ui/Main.h"

namespace app {

namespace texts = core::texts;

namespace {

constexpr std::array<const char*, 4> SlotNames = {"A1", "A2", "B1", "B2"};
constexpr const char* ExitCodesText =
    "Návratové kódy: 0 v pořádku, 1 modul neodpověděl nebo přenos či soubor selhal, "
    "2 chybné argumenty, 3 ověření našlo v modulu jiná data.";

// The slot arguments that write and verify share.
struct SlotArgs {
    std::array<std::vector<std::string>, 4> Files;
    std::array<std::string, 4> Mode;
    bool A8k = false;
    bool B8k = false;
    bool AButton = false;
    bool BButton = false;
    std::string A1Output = "servo";
    std::string Servo;
};

void AddSlotOptions(CLI::App& command, SlotArgs& args) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = SlotNames[i];
        std::string lower = name;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        command
            .add_option("--" + lower, args.Files[i],
                        "soubory vzorku " + name + ": fáze 1[,fáze 2,fáze 3] (WAV, RAW, PCM)")
            ->delimiter(',')
            ->expected(1, 3)
            ->check(CLI::ExistingFile);
        command
            .add_option("--" + lower + "-mode", args.Mode[i],
                        "mód " + name +
                            ": none (bez smyčky), loop (smyčka 1 fáze), loop3 "
                            "(smyčka 3 fází; výchozí se třemi soubory)")
            ->check(CLI::IsMember({"none", "loop", "loop3"}));
    }
    command.add_flag("--a-8k", args.A8k, "kanál A 8 kHz (jinak 16 kHz)");
    command.add_flag("--b-8k", args.B8k, "kanál B 8 kHz (jinak 16 kHz)");
    command.add_flag("--a-button", args.AButton, "kanál A s funkcí tlačítka (bez A2)");
    command.add_flag("--b-button", args.BButton, "kanál B s funkcí tlačítka (bez B2)");
    command.add_option("--a1-output", args.A1Output, "výstup A1: servo nebo switch (spínač)")
        ->check(CLI::IsMember({"servo", "switch"}));
    command
        .add_option("--servo", args.Servo,
                    "soubor serva pro A1 (jinak se vezme ten vedle souboru fáze 1 A1, jako v okně)")
        ->check(CLI::ExistingFile);
}

// One run of the window model without a window.
class Session {
public:
    Session(std::ostream& out, std::ostream& err, const CliEnvironment& environment)
        : out_(out), err_(err), environment_(environment), dialogs_(err) {
        ui::MainFormHooks hooks;
        hooks.Ports = environment.Ports;
        hooks.DecimalSeparator = '.';
        form_ = std::make_unique<ui::TMainForm>(app_, dialogs_, hooks);
    }

    ui::TMainForm& Form() { return *form_; }
    CliDialogs& Dialogs() { return dialogs_; }

    // The port's number from "N" or a device path; 0 when there is none such.
    int PortNumber(const std::string& port) {
        int n = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
        if (ec == std::errc() && end == port.data() + port.size()) return n;
        serial::PortDirectory& ports =
            environment_.Ports ? *environment_.Ports : serial::PortDirectory::System();
        std::error_code error;
        const auto wanted = std::filesystem::weakly_canonical(port, error);
        for (const serial::PortEntry& entry : ports.Present()) {
            if (entry.Path == port) return entry.Number;
            std::error_code entryError;
            if (!error && std::filesystem::weakly_canonical(entry.Path, entryError) == wanted &&
                !entryError)
                return entry.Number;
        }
        return 0;
    }

    // The COM menu's connect on the port; true when the module answered.
    bool Connect(const std::string& port) {
        const int number = PortNumber(port);
        if (number < 1 || number > serial::PortDirectory::MaxPorts) {
            err_ << "brioprog-cli: port " << port << " nenalezen\n";
            return false;
        }
        const std::string caption = "COM" + std::to_string(number);
        platform::MenuItem* item = nullptr;
        for (int i = linklayer::PortScan::FirstPortIndex; i < form_->MCOM->Count(); ++i)
            if (form_->MCOM->Item(i).Caption() == caption) item = &form_->MCOM->Item(i);
        // A port the menu leaves out (past its eighth item) is picked all the same.
        if (!item) {
            item = &form_->MCOM->Add("MICOM" + std::to_string(number), caption);
            item->OnClick = [this](platform::Control& s) {
                form_->PortScanRoutines().MICOM1Click(s);
            };
        }
        platform::Dispatch([&] { item->Click(); });
        return form_->Status.SimpleText() == texts::Modul2;
    }

    // Runs a step as the user's click would; false when it reported a failure or the port
    // failed on the way.
    template <class Fn>
    bool Step(Fn&& fn) {
        const int failuresBefore = dialogs_.Failures();
        platform::Dispatch(std::forward<Fn>(fn));
        return dialogs_.Failures() == failuresBefore &&
               form_->Status.SimpleText() != transfer::PortLostText;
    }

    // Slot settings and files, as a user sets them in the window.
    int Prepare(const SlotArgs& args) {
        ui::TMainForm& f = *form_;
        if ((args.AButton && !args.Files[1].empty()) || (args.BButton && !args.Files[3].empty())) {
            err_ << "brioprog-cli: s funkcí tlačítka kanál nemá druhý vzorek (A2, B2)\n";
            return ExitUsage;
        }
        f.AMomentary.SetChecked(args.AButton);
        f.BMomentary.SetChecked(args.BButton);
        f.A8kHz.SetChecked(args.A8k);
        f.A16kHz.SetChecked(!args.A8k);
        f.B8kHz.SetChecked(args.B8k);
        f.B16kHz.SetChecked(!args.B8k);
        (args.A1Output == "switch" ? f.A1Schalt : f.A1Servo).SetChecked(true);
        for (int slot = 1; slot <= 4; ++slot) {
            const auto i = static_cast<std::size_t>(slot - 1);
            const std::vector<std::string>& files = args.Files[i];
            std::string mode = args.Mode[i];
            if (mode.empty()) mode = files.size() > 1 ? "loop3" : "";
            if (files.size() > 1 && mode != "loop3") {
                err_ << "brioprog-cli: fáze 2 a 3 slotu " << SlotNames[i] << " jen v módu loop3\n";
                return ExitUsage;
            }
            if (!mode.empty())
                f.Slot[slot].RdGrp->SetItemIndex(mode == "none" ? 0 : mode == "loop" ? 1 : 2);
            for (std::size_t phase = 0; phase < files.size(); ++phase) {
                dialogs_.AnswerNextOpen(files[phase]);
                if (!Step([&] { f.ImportRoutines().LoadPhase(slot, static_cast<int>(phase) + 1); }))
                    return ExitFailure;
            }
        }
        if (!args.Servo.empty() && !LoadServo(args.Servo)) return ExitFailure;
        return ExitOk;
    }

    // A servo file named on its own: the whole track of A1 from it, as far as it reaches.
    bool LoadServo(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            dialogs_.ShowMessage({"",
                                  std::string(texts::Fehler1) + " " + std::strerror(errno),
                                  platform::MsgDlgType::Error,
                                  {}});
            return false;
        }
        core::ProgramState& state = form_->State();
        std::copy_n(bytes.begin(), std::min(bytes.size(), state.ServoTrack.size()),
                    state.ServoTrack.begin());
        state.Slots[core::SlotA1].TrackFromFile = true;
        form_->ServoRoutines().ServoTrackToPoints(core::SlotA1);
        return true;
    }

    // The bytes a write of the current slots sends, slot by slot, for the progress lines.
    std::array<CliProgress::SlotPlan, 4> WritePlan() {
        core::ProgramState& state = form_->State();
        std::array<CliProgress::SlotPlan, 4> plan;
        const std::int64_t total = transfer::ProgressTotal(state.Slots, state.MemorySize);
        std::int64_t d = 0;
        std::int64_t before = 0;
        for (int s = 1; s <= 4; ++s) {
            const std::span<const std::uint8_t> track =
                s == 1 ? std::span<const std::uint8_t>(state.ServoTrack)
                       : std::span<const std::uint8_t>();
            const std::int64_t bytes =
                transfer::WriteBytesOfSlot(state.Slots[s], state.SampleData[s], track, d,
                                           state.MemorySize)
                    .Length();
            plan[static_cast<std::size_t>(s - 1)] = {bytes, before, total, true};
            before += bytes;
            d = transfer::NextSlotAddress(d, state.Slots[s].TotalLen, state.PageSize);
        }
        return plan;
    }

    std::unique_ptr<CliProgress> Progress(CliProgress::PlanFunction plan,
                                          CliProgress::DoneFunction done) {
        return std::make_unique<CliProgress>(form_->Status, form_->Gauge, err_,
                                             environment_.Terminal, std::move(plan),
                                             std::move(done));
    }

    int Write() {
        const auto plan = WritePlan();
        auto progress =
            Progress([plan](int s) { return plan[static_cast<std::size_t>(s - 1)]; },
                     [plan](int s) { return plan[static_cast<std::size_t>(s - 1)].Bytes; });
        const bool ok = Step([&] { form_->DownLoad.Click(); });
        progress->Finish();
        return ok ? ExitOk : ExitFailure;
    }

    int Verify() {
        auto plan = WritePlan();
        for (auto& p : plan)
            p.WholeWrite = false;
        auto progress =
            Progress([plan](int s) { return plan[static_cast<std::size_t>(s - 1)]; },
                     [plan](int s) { return plan[static_cast<std::size_t>(s - 1)].Bytes; });
        bool completed = false;
        const bool ok = Step([&] { completed = form_->VerifyRoutines().Verify(); });
        progress->Finish();
        if (!ok || !completed) return ExitFailure;
        const transfer::ModuleVerify& verify = form_->VerifyRoutines();
        for (int s = 1; s <= 4; ++s)
            out_ << transfer::VerdictText(s, verify.Result()[static_cast<std::size_t>(s - 1)])
                 << '\n';
        return verify.AllMatch() ? ExitOk : ExitMismatch;
    }

    int Read(const std::string& folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            err_ << "brioprog-cli: " << folder << ": " << error.message() << '\n';
            return ExitFailure;
        }
        core::ProgramState& state = form_->State();
        {
            auto progress =
                Progress([](int) { return CliProgress::SlotPlan{}; },
                         [&state](int s) { return std::int64_t{state.Slots[s].TotalLen}; });
            const bool ok = Step([&] { form_->MIUploadall->Click(); });
            progress->Finish();
            if (!ok) return ExitFailure;
        }
        // The export of each slot, its phases named after the slot (A1's servo file goes
        // beside its phase 1 file, as A1.srv).
        for (int s = 1; s <= 4; ++s) {
            const core::SampleDesc_T& slot = state.Slots[s];
            if (!slot.Used || slot.Phase1Len <= 0) continue;
            const std::string base = folder + "/" + SlotNames[static_cast<std::size_t>(s - 1)];
            dialogs_.ClearSaveAnswers();
            dialogs_.AnswerSaveTitled(std::string(texts::Speicher2), base + ".wav");
            dialogs_.AnswerSaveTitled(std::string(texts::Speicher3), base + "_2.wav");
            dialogs_.AnswerSaveTitled(std::string(texts::SpeicherePhase31), base + "_3.wav");
            if (!Step([&] { form_->ExportRoutines().SaveSlot(s); })) return ExitFailure;
            out_ << SlotNames[static_cast<std::size_t>(s - 1)] << ": " << base << ".wav";
            if (slot.ThreePhase && slot.Phase2Len > 0) out_ << ", " << base << "_2.wav";
            if (slot.ThreePhase && slot.Phase3Len > 0) out_ << ", " << base << "_3.wav";
            out_ << '\n';
        }
        return ExitOk;
    }

    int Test(int slot, double seconds) {
        platform::Button& button = *form_->Slot[slot].Test;
        if (!button.Enabled()) {
            err_ << "brioprog-cli: slot " << SlotNames[static_cast<std::size_t>(slot - 1)]
                 << " nelze přehrát (kanál s funkcí tlačítka)\n";
            return ExitFailure;
        }
        if (!Step([&] { button.MouseDown(platform::MouseButton::Left, 0, 1, 1); }))
            return ExitFailure;
        bool over = false;
        const int timer =
            app_.StartTimer(static_cast<int>(seconds * 1000), [&over] { over = true; });
        // The module's answers and the port's events go on while it plays.
        while (!over)
            app_.HandleMessage();
        app_.StopTimer(timer);
        return Step([&] { button.MouseUp(platform::MouseButton::Left, 0, 1, 1); }) ? ExitOk
                                                                                   : ExitFailure;
    }

    void ListPorts() {
        ui::TMainForm& f = *form_;
        int listed = 0;
        for (int i = linklayer::PortScan::FirstPortIndex; i < f.MCOM->Count(); ++i) {
            const platform::MenuItem& item = f.MCOM->Item(i);
            if (item.Enabled())
                out_ << item.Caption() << "  " << item.Hint() << '\n';
            else
                out_ << "nelze otevřít: " << item.Caption() << '\n';
            ++listed;
        }
        if (listed == 0) err_ << "brioprog-cli: žádný sériový port nenalezen\n";
    }

    void Info() {
        const core::ProgramState& state = form_->State();
        out_ << "Paměť: " << state.MemorySize << " B\n"
             << "Stránka: " << state.PageSize << " B\n";
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    const CliEnvironment& environment_;
    platform::HeadlessApplication app_;
    CliDialogs dialogs_;
    std::unique_ptr<ui::TMainForm> form_;
};

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    CLI::App cli{
        "Brio+Prog z příkazové řádky: zápis, čtení, ověření a test zvukového modulu Brio+.",
        "brioprog-cli"};
    cli.footer(ExitCodesText);
    cli.set_help_flag("-h,--help", "vypíše tuto nápovědu a skončí");
    cli.set_version_flag("--version", std::string("brioprog-cli ") + BRIOPROG_VERSION,
                         "vypíše verzi programu a skončí");
    cli.require_subcommand(1);

    std::string port;
    auto addPort = [&port](CLI::App& command) {
        command.add_option("--port", port, "port: číslo jako v menu COM, nebo cesta k zařízení")
            ->required();
    };

    CLI::App& ports = *cli.add_subcommand("ports", "očíslované porty jako v menu COM");
    CLI::App& info = *cli.add_subcommand("info", "připojí se k modulu; velikost paměti a stránky");
    addPort(info);

    SlotArgs writeArgs;
    bool writeVerify = false;
    CLI::App& write = *cli.add_subcommand(
        "write", "nahraje soubory do slotů a zapíše je do modulu (Nahrát do paměti Brio+)");
    addPort(write);
    AddSlotOptions(write, writeArgs);
    write.add_flag("--verify", writeVerify, "po zápisu vše přečte zpět a porovná");

    std::string outFolder;
    CLI::App& read = *cli.add_subcommand(
        "read", "přečte všechny sloty a uloží je jako WAV (A1 se souborem serva)");
    addPort(read);
    read.add_option("--out", outFolder, "složka pro soubory")->required();

    SlotArgs verifyArgs;
    CLI::App& verify = *cli.add_subcommand(
        "verify", "přečte modul a porovná s tím, co by zapsal write se stejnými argumenty");
    addPort(verify);
    AddSlotOptions(verify, verifyArgs);

    std::string testSlot;
    double seconds = 2;
    CLI::App& test = *cli.add_subcommand("test", "modul přehraje slot: start, čekání, stop");
    addPort(test);
    test.add_option("slot", testSlot, "slot A1, A2, B1 nebo B2")
        ->required()
        ->check(CLI::IsMember({"A1", "A2", "B1", "B2"}, CLI::ignore_case));
    test.add_option("--seconds", seconds, "jak dlouho hraje (s)")->check(CLI::Range(0.0, 3600.0));

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = cli.exit(e, out, err);
        return code == 0 ? ExitOk : ExitUsage;
    }

    Session session(out, err, environment);
    if (ports.parsed()) {
        session.ListPorts();
        return ExitOk;
    }
    if (!session.Connect(port)) return ExitFailure;
    if (info.parsed()) {
        session.Info();
        return ExitOk;
    }
    if (write.parsed()) {
        if (const int code = session.Prepare(writeArgs)) return code;
        if (const int code = session.Write()) return code;
        return writeVerify ? session.Verify() : ExitOk;
    }
    if (verify.parsed()) {
        if (const int code = session.Prepare(verifyArgs)) return code;
        return session.Verify();
    }
    if (read.parsed()) return session.Read(outFolder);
    if (test.parsed()) {
        int slot = 1;
        for (char& c : testSlot)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (std::size_t i = 0; i < 4; ++i)
            if (testSlot == SlotNames[i]) slot = static_cast<int>(i) + 1;
        return session.Test(slot, seconds);
    }
    return ExitUsage;
}

}  // namespace app
