#include "app/Cli.h"

#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>

#include "app/CliDialogs.h"
#include "app/CliMessages.h"
#include "app/CliProgress.h"
#include "app/CliTexts.h"
#include "core/MessageTexts.h"
#include "core/SampleDesc.h"
#include "core/SystemErrors.h"
#include "files/FileSystem.h"
#include "link/LinkTexts.h"
#include "platform/HeadlessApplication.h"
#include "platform/SilentAbort.h"
#include "sound/LoopSplit.h"
#include "transfer/TransferOutcome.h"
#include "transfer/TransferRules.h"
#include "ui/Main.h"

namespace app {

namespace texts = core::texts;

namespace {

// The slot arguments that write and verify share.
struct SlotArgs {
    // The values of --a1 .. --b2 as given; Files holds their phases once split.
    std::array<std::vector<std::string>, 4> Given;
    std::array<std::vector<std::string>, 4> Files;
    std::array<std::string, 4> Mode;
    bool A8k = false;
    bool B8k = false;
    bool AButton = false;
    bool BButton = false;
    std::string A1Output = "servo";
    std::string Servo;
    // Converted sounds: silence trimmed at both ends, the peak normalised.
    bool TrimSilence = false;
    int TrimThresholdDb = sound::TrimOptions{}.ThresholdDb;
    bool Normalise = false;
    // Three phases cut from the slot's one file: "START:END" in milliseconds as given, the
    // search for a smooth seam and the seam's crossfade.
    std::array<std::string, 4> Split;
    std::array<bool, 4> FindLoop{};
    std::array<double, 4> CrossfadeMs{};
    std::array<sound::LoopRequest, 4> Loop;
    // A1's track from its loudness.
    bool ServoFromSound = false;
    servo::LoudnessOptions Loudness;
};

// The options of the slot arguments, to name them when two contradict each other.
struct SlotOptions {
    std::array<CLI::Option*, 4> Files{};
    std::array<CLI::Option*, 4> Mode{};
    std::array<CLI::Option*, 4> Split{};
    std::array<CLI::Option*, 4> Crossfade{};
    CLI::Option* AButton = nullptr;
    CLI::Option* BButton = nullptr;
    CLI::Option* Servo = nullptr;
    // Every one of them, in the order of the help.
    std::vector<CLI::Option*> All;
    // The first one given, nullptr when none was.
    CLI::Option* FirstGiven() const {
        for (CLI::Option* o : All)
            if (o->count() > 0) return o;
        return nullptr;
    }
};

constexpr std::size_t MaxPhases = 3;

SlotOptions AddSlotOptions(CLI::App& command, SlotArgs& args) {
    SlotOptions options;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = core::SlotNames[i];
        std::string lower = name;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        // Split into phases after the parse: a comma in a file name is written "\,".
        options.Files[i] =
            command.add_option("--" + lower, args.Given[i], messages::SlotFilesHelp(name, lower))
                ->type_name(messages::FileValue)
                ->expected(1, static_cast<int>(MaxPhases))
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        options.All.push_back(options.Files[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = core::SlotNames[i];
        std::string lower = name;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        options.Mode[i] =
            command.add_option("--" + lower + "-mode", args.Mode[i], messages::SlotModeHelp(name))
                ->check(OneOf({"none", "loop", "loop3"}));
        options.All.push_back(options.Mode[i]);
    }
    auto keep = [&options](CLI::Option* option) {
        options.All.push_back(option);
        return option;
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = core::SlotNames[i];
        std::string lower = name;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        // A1's have the short names too: "--a1 take.wav --split 500:1500".
        options.Split[i] =
            keep(command
                     .add_option("--" + lower + "-split" + (i == 0 ? ",--split" : ""),
                                 args.Split[i], messages::SlotSplitHelp(name, i == 0))
                     ->type_name(messages::SplitValue));
        keep(command
                 .add_flag("--" + lower + "-find-loop" + (i == 0 ? ",--find-loop" : ""),
                           args.FindLoop[i], messages::FindLoopHelp)
                 ->needs(options.Split[i]));
        options.Crossfade[i] =
            keep(command
                     .add_option("--" + lower + "-crossfade" + (i == 0 ? ",--crossfade" : ""),
                                 args.CrossfadeMs[i], messages::CrossfadeHelp)
                     ->type_name(messages::MillisecondsValue)
                     ->needs(options.Split[i]));
    }
    keep(command.add_flag("--a-8k", args.A8k, messages::A8kHelp));
    keep(command.add_flag("--b-8k", args.B8k, messages::B8kHelp));
    options.AButton = keep(command.add_flag("--a-button", args.AButton, messages::AButtonHelp));
    options.BButton = keep(command.add_flag("--b-button", args.BButton, messages::BButtonHelp));
    keep(command.add_option("--a1-output", args.A1Output, messages::A1OutputHelp)
             ->check(OneOf({"servo", "switch"})));
    CLI::Option* servoFile = keep(command.add_option("--servo", args.Servo, messages::ServoHelp)
                                      ->check(ExistingRegularFile()));
    options.Servo = servoFile;
    CLI::Option* trim =
        keep(command.add_flag("--trim-silence", args.TrimSilence, messages::TrimSilenceHelp));
    keep(command.add_option("--trim-threshold", args.TrimThresholdDb, messages::TrimThresholdHelp)
             ->check(Between(sound::MinTrimThresholdDb, sound::MaxTrimThresholdDb))
             ->needs(trim));
    keep(command.add_flag("--normalise", args.Normalise, messages::NormaliseHelp));
    CLI::Option* fromSound = keep(
        command.add_flag("--servo-from-sound", args.ServoFromSound, messages::ServoFromSoundHelp)
            ->excludes(servoFile));
    servo::LoudnessOptions& l = args.Loudness;
    const std::array<std::tuple<const char*, int*, int, int, const char*>, 6> loudness{{
        {"--servo-rest", &l.Rest, servo::MinServoValue, servo::MaxServoValue,
         messages::ServoRestHelp},
        {"--servo-full", &l.Full, servo::MinServoValue, servo::MaxServoValue,
         messages::ServoFullHelp},
        {"--servo-attack", &l.AttackMs, 0, servo::MaxSmoothingMs, messages::ServoAttackHelp},
        {"--servo-release", &l.ReleaseMs, 0, servo::MaxSmoothingMs, messages::ServoReleaseHelp},
        {"--servo-sensitivity", &l.SensitivityPercent, servo::MinSensitivityPercent,
         servo::MaxSensitivityPercent, messages::ServoSensitivityHelp},
        {"--servo-threshold", &l.ThresholdPercent, 0, 100, messages::ServoThresholdHelp},
    }};
    for (const auto& [name, value, min, max, help] : loudness)
        keep(command.add_option(name, *value, help)->check(Between(min, max))->needs(fromSound));
    return options;
}

// The phases of one slot option's values: each value is one phase or several separated by
// commas ("\," is a comma of the name). An empty string when they are good, else why not.
std::string SplitPhases(const std::string& option, const std::vector<std::string>& given,
                        std::vector<std::string>& files) {
    files.clear();
    for (const std::string& value : given) {
        std::string name;
        for (std::size_t i = 0; i <= value.size(); ++i) {
            if (i < value.size() && value[i] == '\\' && i + 1 < value.size() &&
                value[i + 1] == ',') {
                name += ',';
                ++i;
            } else if (i == value.size() || value[i] == ',') {
                if (name.empty()) return messages::EmptyFileName(option, value);
                files.push_back(std::move(name));
                name.clear();
            } else {
                name += value[i];
            }
        }
    }
    if (files.size() > MaxPhases) return messages::TooManyPhases(option, MaxPhases);
    for (const std::string& file : files)
        if (std::string problem = RegularFileProblem(file); !problem.empty()) {
            // A name with a comma, given without the escape: say how to give it.
            for (const std::string& value : given)
                if (value.find(',') != std::string::npos && RegularFileProblem(value).empty())
                    return messages::WithCommaHint(problem);
            return problem;
        }
    return {};
}

// "START:END" in milliseconds (a decimal point allowed) into the request; empty when good,
// else why not.
std::string ParseLoopRequest(const std::string& text, sound::LoopRequest& request) {
    const auto colon = text.find(':');
    auto number = [](std::string_view part, double& value) {
        if (part.empty()) return false;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && value >= 0 &&
               std::isfinite(value);
    };
    const std::string_view all = text;
    if (colon == std::string::npos || !number(all.substr(0, colon), request.StartMs) ||
        !number(all.substr(colon + 1), request.EndMs))
        return messages::NotLoopMarks(text);
    return {};
}

// What the slot arguments say against each other or against --image and --erase, named by
// both options; empty when nothing. Looked at before any port is opened.
std::string SlotContradiction(SlotArgs& args, const SlotOptions& options, CLI::Option* image,
                              CLI::Option* erase) {
    for (std::size_t i = 0; i < 4; ++i)
        if (std::string problem =
                SplitPhases(options.Files[i]->get_name(), args.Given[i], args.Files[i]);
            !problem.empty())
            return problem;
    auto both = [](const CLI::Option* a, const std::string& b, const std::string& why) {
        return messages::OptionsContradict(a->get_name(), b, why);
    };
    if (image != nullptr && image->count() > 0)
        if (const CLI::Option* given = options.FirstGiven())
            return both(image, given->get_name(), messages::ImageHoldsSlots);
    if (erase != nullptr && erase->count() > 0) {
        if (image != nullptr && image->count() > 0)
            return both(erase, image->get_name(), messages::EraseWritesEmpty);
        for (const CLI::Option* files : options.Files)
            if (files->count() > 0)
                return both(erase, files->get_name(), messages::EraseWritesEmpty);
    }
    // The button function plays the channel's first slot in a loop, and only that slot.
    const std::array<std::pair<const CLI::Option*, std::size_t>, 2> buttons = {
        std::pair{options.AButton, std::size_t{0}}, std::pair{options.BButton, std::size_t{2}}};
    for (const auto& [button, first] : buttons) {
        if (button->count() == 0) continue;
        for (const CLI::Option* second : {options.Files[first + 1], options.Mode[first + 1]})
            if (second->count() > 0)
                return both(button, second->get_name(),
                            messages::ButtonHasNoSecond(core::SlotNames[first + 1]));
        if (args.Mode[first] == "none")
            return both(button, options.Mode[first]->get_name() + " none",
                        messages::ButtonLoops(core::SlotNames[first]));
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (args.Files[i].size() > 1 && !args.Mode[i].empty() && args.Mode[i] != "loop3")
            return both(options.Files[i], options.Mode[i]->get_name() + " " + args.Mode[i],
                        messages::PhasesNeedLoop3);
    if (args.ServoFromSound && args.Files[0].empty()) return messages::NoSoundForServo;
    for (std::size_t i = 0; i < 4; ++i) {
        if (options.Split[i]->count() == 0) continue;
        const std::string option = options.Split[i]->get_name();
        const std::string lower = options.Files[i]->get_name();
        if (args.Files[i].size() != 1) return messages::SplitNeedsOneFile(option, lower);
        if (!args.Mode[i].empty() && args.Mode[i] != "loop3")
            return both(options.Split[i], options.Mode[i]->get_name() + " " + args.Mode[i],
                        messages::SplitNeedsLoop3);
        if (std::string problem = ParseLoopRequest(args.Split[i], args.Loop[i]); !problem.empty())
            return option + ": " + problem;
        args.Loop[i].Find = args.FindLoop[i];
        args.Loop[i].CrossfadeMs = args.CrossfadeMs[i];
        if (const sound::LoopCheck check = sound::CheckLoopRequest(args.Loop[i]); !check.Good())
            return (check.InCrossfade() ? options.Crossfade[i] : options.Split[i])->get_name() +
                   ": " + check.Text;
    }
    return {};
}

// The files of the command line: as the real ones, but a save never goes through a link.
// "read --out DIR" writes fixed names into a folder that may be shared; a link planted at
// one of them must not make it overwrite the file the link points to. The save replaces
// the name itself (a rename), so a link planted after this look is replaced, not followed.
class NoLinkFiles : public files::FileSystem {
public:
    int FindSaveTarget(const std::string& path, std::string& target, int& mode) override {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return ELOOP;
        return files::FileSystem::FindSaveTarget(path, target, mode);
    }
};

// Ctrl+C (and SIGTERM) while the command runs: a thread of its own waits for the signal and
// hands it to the event loop, which ends the wait in progress as a closed window does.
class Interrupts {
public:
    explicit Interrupts(platform::Application& app) : app_(app) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGUSR1);
        // Threads started from here on (the serial event thread) inherit the mask, so the
        // signal reaches only the waiting thread.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
        thread_ = std::thread([this, set] {
            int signal = 0;
            while (sigwait(&set, &signal) == 0) {
                if (signal == SIGUSR1) return;
                // The first signal is the one to report.
                int none = 0;
                signal_.compare_exchange_strong(none, signal);
                interrupted_ = true;
                app_.Post([this] { app_.Terminate(); });
            }
        });
    }
    ~Interrupts() {
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;
    bool Interrupted() const { return interrupted_; }
    // SIGINT or SIGTERM; 0 before either came.
    int Signal() const { return signal_; }

private:
    platform::Application& app_;
    sigset_t old_{};
    std::atomic<bool> interrupted_{false};
    std::atomic<int> signal_{0};
    std::thread thread_;
};

// --port as a user writes it: the COM number, "COM" and the number as `ports` prints it,
// or a path to a tty (a link, such as /dev/serial/by-id/..., is followed), listed or not.
// 0 when it names no port.
int ResolvePortNumber(const std::string& text, serial::PortDirectory& ports) {
    std::string_view number = text;
    if (number.size() > 3 && ::strncasecmp(text.c_str(), "COM", 3) == 0) number.remove_prefix(3);
    int n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (!number.empty() && ec == std::errc() && end == number.data() + number.size())
        return n >= 1 && n <= serial::PortDirectory::MaxPorts ? n : 0;
    if (text.empty()) return 0;
    return ports.NumberFor(text);
}

// What `ports` tells of one port, for the text and the JSON listing.
struct PortReport {
    std::string Port;  // "COM1", empty for an adapter that cannot be used
    int Number = 0;
    std::string Path;
    std::string Kind;
    std::string Hint;
    std::string Refused;  // "ttyUSB0: why it cannot be used", empty when it can
    std::string Reason;   // why it cannot be used
    std::optional<serial::UsbDescription> Usb;
};

std::string KindName(serial::PortKind kind) {
    switch (kind) {
        case serial::PortKind::Usb:
            return "usb";
        case serial::PortKind::Virtual:
            return "virtual";
        case serial::PortKind::Other:
            break;
    }
    return "other";
}

void PrintPortsText(const std::vector<PortReport>& reports, std::ostream& out) {
    for (const PortReport& r : reports) {
        if (r.Refused.empty())
            out << r.Port << "  " << r.Hint << '\n';
        else
            out << messages::PortRefusedLine(r.Refused) << '\n';
        if (!r.Usb) continue;
        if (!r.Usb->ById.empty()) out << messages::PortByIdLine(r.Usb->ById) << '\n';
        if (!r.Usb->SerialNumber.empty())
            out << messages::PortSerialLine(r.Usb->SerialNumber) << '\n';
    }
}

void PrintPortsJson(const std::vector<PortReport>& reports, std::ostream& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PortReport& r : reports) {
        nlohmann::ordered_json port;
        auto text = [](const std::string& s) {
            return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
        };
        port["port"] = text(r.Port);
        port["number"] = r.Number;
        port["path"] = r.Path;
        port["kind"] = r.Kind;
        port["usable"] = r.Refused.empty();
        port["reason"] = text(r.Reason);
        const serial::UsbDescription usb = r.Usb.value_or(serial::UsbDescription{});
        port["by_id"] = text(usb.ById);
        port["product"] = text(usb.Product);
        port["manufacturer"] = text(usb.Manufacturer);
        port["vendor_product"] = text(usb.VendorProduct);
        port["serial"] = text(usb.SerialNumber);
        list.push_back(std::move(port));
    }
    // What sysfs says of an adapter is the adapter's to say: bytes that are not UTF-8
    // become U+FFFD rather than breaking the output.
    out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// One run of the window model without a window.
class Session {
public:
    Session(std::ostream& out, std::ostream& err, const CliEnvironment& environment)
        : out_(out),
          err_(err),
          environment_(environment),
          app_(environment.Clock ? environment.Clock : std::make_shared<platform::SteadyClock>()) {
        if (environment.HandleInterrupts) interrupts_ = std::make_unique<Interrupts>(app_);
        ui::MainFormHooks hooks;
        hooks.Ports = environment.Ports;
        hooks.Files = &files_;
        hooks.DecimalSeparator = '.';
        if (environment.Line) {
            // The line is open from its making until it fails.
            hooks.PortOpen = [this] {
                return line_ != nullptr && form_->Link().PortFailures() == lineFailures_;
            };
            hooks.SendByte = [this](std::uint8_t b) { line_->WriteByte(b); };
        }
        form_ = std::make_unique<ui::TMainForm>(app_, dialogs_, hooks);
        if (environment.Line)
            form_->PortScanRoutines().SetLine([this](int number) { return MakeLine(number); });
        // The window's note of an over-full memory gauge: the command line has no gauge.
        form_->SlotTableRoutines().SetMemoryWarning(false);
    }
    ~Session() {
        // Closing ends every wait at once; the window model's teardown closes the port.
        form_.reset();
    }

    bool Interrupted() const { return interrupts_ && interrupts_->Interrupted(); }
    // What an interrupted write leaves in the module, in one line.
    int ReportInterrupt(bool writing) {
        const std::string signal =
            interrupts_ && interrupts_->Signal() == SIGTERM ? "SIGTERM" : "Ctrl+C";
        std::string line = messages::Interrupted(signal);
        if (writing) {
            std::string written;
            for (int s = 1; s <= 4; ++s)
                if (!form_->State().Slots[s].Modified)
                    written += (written.empty() ? "" : ", ") +
                               std::string(core::SlotNames[static_cast<std::size_t>(s - 1)]);
            line = messages::InterruptedWrite(signal, written);
        }
        err_ << "brioprog-cli: " << line << '\n';
        return ExitInterrupted;
    }
    void Say(const std::string& line) { err_ << "brioprog-cli: " << line << '\n'; }

    ui::TMainForm& Form() { return *form_; }

    serial::PortDirectory& Ports() {
        return environment_.Ports ? *environment_.Ports : serial::PortDirectory::System();
    }

    // The port's number from --port; 0 when it names none.
    int PortNumber(const std::string& port) { return ResolvePortNumber(port, Ports()); }

    // Why the port could not be opened, from the error the open left behind.
    std::string OpenFailure(const std::string& name, int error) {
        switch (error) {
            case EBUSY:
                return messages::PortBusy(name);
            case EACCES:
            case EPERM:
                return messages::PortDenied(name);
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return messages::PortMissing(name);
            default:
                return messages::PortNotOpened(name, core::SystemErrorText(error));
        }
    }

    // Why a module that was reached is not connected: it did not answer, or its sizes.
    static std::string ConnectFailure(const linklayer::ConnectOutcome& outcome) {
        return CliDialogs::Line(outcome.Result == linklayer::ConnectOutcome::Kind::Refused
                                    ? linklayer::RefusedSizesText(outcome)
                                    : std::string(texts::Modul1));
    }

    // The COM menu's connect on the port; true when the module answered.
    bool Connect(const std::string& port) {
        const int number = PortNumber(port);
        const std::string device =
            number >= 1 && number <= serial::PortDirectory::MaxPorts ? Ports().PathFor(number) : "";
        if (device.empty()) {
            Say(messages::PortNotFound(port));
            return false;
        }
        // A port the menu leaves out (past its eighth item) is connected all the same.
        const std::string name = linklayer::messages::PortCaption(number) + " (" + device + ")";
        platform::Dispatch([&] { form_->PortScanRoutines().Connect(number); });
        using Outcome = linklayer::ConnectOutcome::Kind;
        const Outcome outcome = form_->PortScanRoutines().LastConnect().Result;
        if (outcome == Outcome::Connected) return true;
        // A signal ended the identify's wait: that, not a missing module, is the reason
        // (the caller reports it).
        if (Interrupted()) return false;
        if (outcome == Outcome::NotOpened || !form_->Hooks().PortOpen())
            Say(OpenFailure(name, form_->Serial1->ErrorCode()));
        else
            Say(messages::OnPort(ConnectFailure(form_->PortScanRoutines().LastConnect()), name));
        return false;
    }

    // The environment's line to port `number`, kept until the session ends: an answer of
    // the far end may still be on its way when the next port is asked.
    linklayer::LinkPort* MakeLine(int number) {
        lines_.push_back(environment_.Line(app_, form_->Link(), Ports().PathFor(number)));
        line_ = lines_.back().get();
        lineFailures_ = form_->Link().PortFailures();
        return line_;
    }

    // A step that did not do what it was asked, in one line: `what` and the reason the step
    // gave, or `nothing` when it gave none (it found nothing to do).
    void SayNotDone(const std::string& what, const core::Outcome& outcome,
                    const std::string& nothing) {
        Say(what + ": " + (outcome.Problem.empty() ? nothing : CliDialogs::Line(outcome.Problem)));
    }

    // Slot settings and files, as a user sets them in the window.
    int Prepare(const SlotArgs& args, const SlotOptions& options) {
        ui::TMainForm& f = *form_;
        f.AMomentary.SetChecked(args.AButton);
        f.BMomentary.SetChecked(args.BButton);
        f.A8kHz.SetChecked(args.A8k);
        f.A16kHz.SetChecked(!args.A8k);
        f.B8kHz.SetChecked(args.B8k);
        f.B16kHz.SetChecked(!args.B8k);
        (args.A1Output == "switch" ? f.A1Schalt : f.A1Servo).SetChecked(true);
        sound::Shaping shaping;
        if (args.TrimSilence) shaping.Trim = sound::TrimOptions{args.TrimThresholdDb};
        shaping.Normalize = args.Normalise;
        f.SoundRoutines().SetShaping(shaping, false);
        for (int slot = 1; slot <= 4; ++slot) {
            const auto i = static_cast<std::size_t>(slot - 1);
            const std::vector<std::string>& files = args.Files[i];
            std::string mode = args.Mode[i];
            if (mode.empty()) mode = files.size() > 1 ? "loop3" : "";
            if (!mode.empty())
                f.Slot[slot].RdGrp->SetItemIndex(
                    core::ModeItem(mode == "none"   ? core::SlotMode::None
                                   : mode == "loop" ? core::SlotMode::Loop
                                                    : core::SlotMode::ThreePhases));
            if (!args.Split[i].empty()) {
                if (const int code =
                        Split(slot, files.front(), args.Loop[i], options.Split[i]->get_name()))
                    return code;
                continue;
            }
            for (std::size_t phase = 0; phase < files.size(); ++phase) {
                // The window's "Převést a načíst…": a module file as it is, any other sound
                // converted to the channel's rate.
                const core::Outcome loaded =
                    f.SoundRoutines().LoadSound(slot, files[phase], static_cast<int>(phase) + 1);
                if (!loaded.Clean()) {
                    SayNotDone(messages::SoundFileWhat(files[phase], core::SlotNames[i], phase + 1),
                               loaded, messages::NothingLoaded);
                    return ExitFailure;
                }
            }
        }
        if (!args.Servo.empty() && !LoadServo(args.Servo)) return ExitFailure;
        if (args.ServoFromSound) {
            core::ProgramState& state = f.State();
            if (state.Slots[core::SlotA1].Phase1Len <= 0) {
                Say(messages::NoSoundForServo);
                return ExitUsage;
            }
            servo::LoudnessOptions loudness = args.Loudness;
            loudness.Switch = args.A1Output == "switch";
            servo::ApplyLoudnessTrack(state, loudness);
            f.ServoRoutines().ServoTrackToPoints(core::SlotA1);
        }
        return ExitOk;
    }

    // The slot's one file cut into three phases by the rules of the window's "Rozdělit na
    // fáze…", and loaded as its "Použít" loads them.
    int Split(int slot, const std::string& file, const sound::LoopRequest& request,
              const std::string& option) {
        ui::TMainForm& f = *form_;
        const std::string what = messages::SplitFileWhat(
            file, core::SlotNames[static_cast<std::size_t>(slot - 1)], option);
        const core::Produced<core::ByteBuffer> sound = f.SoundRoutines().SoundBytes(slot, file);
        if (!sound.Value || !sound.Why.Clean()) {
            // Without a word of why, the sound came out empty (trimmed to nothing).
            SayNotDone(what, sound.Why, sound::CheckLoop(0, {}, 0, 0).Text);
            return ExitFailure;
        }
        const core::ByteBuffer& recording = *sound.Value;
        const int rate = f.State().Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
        const sound::LoopOutcome loop = sound::MakeLoop(recording, rate, request);
        if (!loop.Check.Good()) {
            Say(option + ": " + loop.Check.Text);
            return ExitUsage;
        }
        const core::Outcome applied = f.SplitRoutines().Apply(slot, file, loop.Phases);
        if (applied.Clean()) return ExitOk;
        SayNotDone(what, applied, messages::NothingLoaded);
        return ExitFailure;
    }

    // A servo file named on its own: the whole track of A1 from it, as far as it reaches.
    // Opened as the loaders open files (a regular file only, never waiting on a pipe), and
    // read no further than the longest track (one value per block of the largest module).
    bool LoadServo(const std::string& path) {
        core::ProgramState& state = form_->State();
        const files::ServoFileRead read = files::ReadServoFile(files_, path);
        if (const int error = read.Error) {
            Say(messages::ServoFileFailed(path, error == files::NotRegularFile
                                                    ? std::string(messages::NotRegularFile)
                                                    : core::SystemErrorText(error)));
            return false;
        }
        core::GrowServoTrack(state.ServoTrack, std::ssize(read.Values));
        std::copy(read.Values.begin(), read.Values.end(), state.ServoTrack.begin());
        state.Slots[core::SlotA1].TrackFromFile = true;
        form_->ServoRoutines().ServoTrackToPoints(core::SlotA1);
        return true;
    }

    // Runs an exchange with the module (a transfer, a test's code); false when it ended
    // through an abort (Ctrl+C, or a port that failed outside any slot), which is then
    // reported.
    template <class Fn>
    bool Transfer(Fn&& fn, const std::string& what) {
        const long portFailuresBefore = form_->Link().PortFailures();
        bool ended = false;
        platform::Dispatch([&] {
            fn();
            ended = true;
        });
        if (ended || Interrupted()) return ended;
        if (form_->Link().PortFailures() != portFailuresBefore)
            Say(CliDialogs::Line(std::string(transfer::PortLostText)) + " (" + what + ")");
        else
            Say(messages::StepFailed(what));
        return false;
    }

    // The outcome's failure in the window's words, as one line; ExitFailure, or ExitOk when
    // there is none.
    int Report(const transfer::TransferOutcome& outcome, transfer::Operation operation) {
        if (outcome.Ok()) return ExitOk;
        Say(CliDialogs::Line(transfer::OutcomeTexts::End(outcome, operation)));
        return ExitFailure;
    }

    int Write() {
        CliProgress progress(err_, environment_.Terminal);
        transfer::TransferOutcome outcome;
        const bool ended = Transfer([&] { outcome = form_->WriteRoutines().Write(&progress); },
                                    messages::WriteWhat);
        progress.Finish(outcome);
        if (Interrupted()) return ReportInterrupt(true);
        return ended ? Report(outcome, transfer::Operation::Write) : ExitFailure;
    }

    int Verify() {
        CliProgress progress(err_, environment_.Terminal);
        transfer::VerifyOutcome verify;
        const bool ended = Transfer([&] { verify = form_->VerifyRoutines().Verify(&progress); },
                                    messages::VerifyWhat);
        progress.Finish(verify.Reads);
        if (Interrupted()) return ReportInterrupt(false);
        if (!ended) return ExitFailure;
        if (!verify.Completed()) return Report(verify.Reads, transfer::Operation::Verify);
        for (int s = 1; s <= 4; ++s)
            out_ << transfer::VerdictText(s, verify.Verdicts[static_cast<std::size_t>(s - 1)])
                 << '\n';
        return verify.AllMatch() ? ExitOk : ExitMismatch;
    }

    // write --image: the set as the window's "Otevřít sadu…" opens it (the slot options,
    // which would contradict it, were refused before).
    int OpenImage(const std::string& path) {
        const core::Outcome opened = form_->SetRoutines().OpenImage(path);
        if (opened.Clean()) return ExitOk;
        SayNotDone(messages::SetWhat(path), opened, messages::SetNotOpened);
        return ExitFailure;
    }

    int Read(const std::string& folder, const std::string& image = {}) {
        if (folder.empty()) return ReadImage(image);
        if (!image.empty() && ReadImage(image) != ExitOk) return ExitFailure;
        return ReadFolder(folder, !image.empty());
    }

    // "Nahrát vše" with its progress; ExitOk, or the code of its failure (reported).
    int ReadAll() {
        core::ProgramState& state = form_->State();
        CliProgress progress(err_, environment_.Terminal,
                             [&state](int s) { return std::int64_t{state.Slots[s].TotalLen}; });
        transfer::TransferOutcome outcome;
        const bool ended = Transfer([&] { outcome = form_->ReadRoutines().ReadAll(&progress); },
                                    messages::ReadWhat);
        progress.Finish(outcome);
        if (Interrupted()) return ReportInterrupt(false);
        return ended ? Report(outcome, transfer::Operation::Read) : ExitFailure;
    }

    // read --image: what the module holds, as the window's "Uložit sadu…" saves it.
    int ReadImage(const std::string& path) {
        if (const int code = ReadAll()) return code;
        if (const core::Outcome saved = form_->SetRoutines().SaveImage(path); !saved.Clean()) {
            SayNotDone(messages::SetWhat(path), saved, messages::SetNotSaved);
            return ExitFailure;
        }
        out_ << messages::SetSavedLine(path) << '\n';
        return ExitOk;
    }

    int ReadFolder(const std::string& folder, bool alreadyRead) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            // A link to nowhere at the folder's name is no folder that "exists".
            struct stat link {};
            struct stat target {};
            const bool named = ::lstat(folder.c_str(), &link) == 0;
            const bool reached = ::stat(folder.c_str(), &target) == 0;
            if (named && S_ISLNK(link.st_mode) && !reached)
                Say(messages::FolderLinkToNowhere(folder));
            else if (reached && !S_ISDIR(target.st_mode))
                Say(messages::FolderNotFolder(folder));
            else
                Say(messages::FolderFailed(folder, core::SystemErrorText(error.value())));
            return ExitFailure;
        }
        // The names a read may write, looked at before anything is read.
        for (const char* slot : core::SlotNames)
            for (const char* ending : {".wav", "_2.wav", "_3.wav", ".srv"}) {
                const std::string path = folder + "/" + slot + ending;
                struct stat link {};
                if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                    Say(messages::LinkNotReplaced(path));
                    return ExitFailure;
                }
            }
        core::ProgramState& state = form_->State();
        if (!alreadyRead)
            if (const int code = ReadAll()) return code;
        // The export of each slot, its phases named after the slot (A1's servo file goes
        // beside its phase 1 file, as A1.srv).
        for (int s = 1; s <= 4; ++s) {
            const core::SampleDesc_T& slot = state.Slots[s];
            // Every slot is named, so that a file of an earlier read is not taken for this one.
            if (!slot.Used || slot.Phase1Len <= 0) {
                out_ << messages::SlotEmptyLine(core::SlotNames[static_cast<std::size_t>(s - 1)])
                     << '\n';
                continue;
            }
            const std::string base =
                folder + "/" + core::SlotNames[static_cast<std::size_t>(s - 1)];
            const core::Outcome saved = form_->ExportRoutines().SaveSlotTo(
                s, {base + ".wav", base + "_2.wav", base + "_3.wav"});
            if (!saved.Clean()) {
                SayNotDone(messages::SaveWhat(core::SlotNames[static_cast<std::size_t>(s - 1)]),
                           saved, messages::NothingSaved);
                return ExitFailure;
            }
            out_ << core::SlotNames[static_cast<std::size_t>(s - 1)] << ": " << base << ".wav";
            if (slot.ThreePhase && slot.Phase2Len > 0) out_ << ", " << base << "_2.wav";
            if (slot.ThreePhase && slot.Phase3Len > 0) out_ << ", " << base << "_3.wav";
            if (s == 1) out_ << ", " << base << ".srv";
            out_ << '\n';
        }
        return ExitOk;
    }

    int Test(int slot, double seconds) {
        // The second slot of a channel with the button function is not played.
        if (!form_->State().Slots[slot].Used) {
            err_ << "brioprog-cli: "
                 << messages::SlotNotPlayable(core::SlotNames[static_cast<std::size_t>(slot - 1)])
                 << '\n';
            return ExitFailure;
        }
        const std::string what =
            messages::TestWhat(core::SlotNames[static_cast<std::size_t>(slot - 1)]);
        const long portFailuresBefore = form_->Link().PortFailures();
        transfer::TestPlayback& playback = form_->TestRoutines();
        bool startAnswered = false;
        if (!Transfer([&] { startAnswered = playback.Start(slot); }, what))
            return Interrupted() ? ReportInterrupt(false) : ExitFailure;
        if (Interrupted()) return ReportInterrupt(false);
        // A start the module did not answer is not waited out; the stop still goes, for a
        // module that plays without having said so.
        bool over = !startAnswered;
        const int timer =
            app_.StartTimer(static_cast<int>(seconds * 1000), [&over] { over = true; });
        // The module's answers and the port's events go on while it plays; a line that
        // drops meanwhile ends the test as a failure.
        while (!over && !Interrupted() && form_->Link().PortFailures() == portFailuresBefore)
            platform::Dispatch([&] { app_.HandleMessage(); });
        app_.StopTimer(timer);
        if (Interrupted()) return ReportInterrupt(false);
        if (form_->Link().PortFailures() != portFailuresBefore) {
            Say(CliDialogs::Line(std::string(transfer::PortLostText)) + " (" + what + ")");
            return ExitFailure;
        }
        bool stopAnswered = false;
        if (!Transfer([&] { stopAnswered = playback.Stop(slot); }, what))
            return Interrupted() ? ReportInterrupt(false) : ExitFailure;
        if (Interrupted()) return ReportInterrupt(false);
        if (startAnswered && stopAnswered) return ExitOk;
        Say(messages::TestNotAnswered(what, startAnswered, stopAnswered,
                                      CliDialogs::Line(std::string(texts::Zeit2))));
        return ExitFailure;
    }

    // The ports as the COM menu lists them after the start-up scan, numbered by the same
    // directory at the same moment.
    std::vector<PortReport> PortReports() {
        std::vector<PortReport> reports;
        for (const linklayer::ScannedPort& scanned : form_->PortScanRoutines().LastScan()) {
            const serial::PortEntry& entry = scanned.Entry;
            PortReport report;
            if (scanned.Usable()) {
                report.Port = linklayer::messages::PortCaption(entry.Number);
                report.Hint = linklayer::PortScan::PortHint(entry);
            } else {
                report.Refused = linklayer::PortScan::RefusedCaption(entry, scanned.Probe);
                report.Reason = serial::ProbeReasonText(scanned.Probe);
                report.Hint = entry.Path;
            }
            report.Number = entry.Number;
            report.Path = entry.Path;
            report.Kind = KindName(entry.Kind);
            report.Usb = entry.Usb;
            reports.push_back(std::move(report));
        }
        return reports;
    }

    void ListPorts(bool json) {
        const std::vector<PortReport> reports = PortReports();
        if (json)
            PrintPortsJson(reports, out_);
        else
            PrintPortsText(reports, out_);
        if (reports.empty()) Say(messages::NoPorts);
    }

    // Without --port: the identify on every port the COM menu lists; the one module that
    // answers stays connected. None: exit 1; several: they are listed, exit 2, since the
    // user has to say which.
    int ConnectToTheOnlyModule() {
        ui::TMainForm& f = *form_;
        std::vector<const serial::PortEntry*> ports;
        for (const linklayer::ScannedPort& scanned : f.PortScanRoutines().LastScan()) {
            // Opening a Bluetooth port connects to a device: only when the user names it.
            if (scanned.Usable() && !scanned.Entry.OpenConnects) ports.push_back(&scanned.Entry);
        }
        std::vector<std::pair<std::string, std::string>> answered;
        // A module whose sizes the program cannot work with answered all the same: that is
        // the reason to give when no other one did.
        std::string refused;
        for (const serial::PortEntry* entry : ports) {
            const std::string caption = linklayer::messages::PortCaption(entry->Number);
            platform::Dispatch([&] { f.PortScanRoutines().Connect(entry->Number); });
            if (Interrupted()) break;
            using Outcome = linklayer::ConnectOutcome::Kind;
            const Outcome outcome = f.PortScanRoutines().LastConnect().Result;
            if (outcome == Outcome::Connected)
                answered.emplace_back(caption, linklayer::PortScan::PortHint(*entry));
            else if (outcome == Outcome::Refused)
                refused =
                    messages::OnPort(ConnectFailure(f.PortScanRoutines().LastConnect()), caption);
        }
        if (Interrupted()) return ReportInterrupt(false);
        if (answered.empty() && !refused.empty()) {
            Say(refused);
            return ExitFailure;
        }
        if (answered.empty()) {
            err_ << "brioprog-cli: " << messages::NoModuleAnswered << '\n';
            return ExitFailure;
        }
        if (answered.size() > 1) {
            err_ << "brioprog-cli: " << messages::SeveralModules << '\n';
            for (const auto& [caption, hint] : answered)
                err_ << "  " << caption << "  " << hint << '\n';
            return ExitUsage;
        }
        // The last port asked may have been another one: connect to the module's again.
        if (!Connect(answered.front().first))
            return Interrupted() ? ReportInterrupt(false) : ExitFailure;
        return ExitOk;
    }

    void Info() {
        const core::ProgramState& state = form_->State();
        out_ << messages::MemoryLine(state.MemorySize) << '\n'
             << messages::PageLine(state.PageSize) << '\n';
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    const CliEnvironment& environment_;
    platform::HeadlessApplication app_;
    std::unique_ptr<Interrupts> interrupts_;
    NoLinkFiles files_;
    CliDialogs dialogs_;
    // The lines made so far (environment's Line), the one in use, and the port failures
    // counted before it was made.
    std::vector<std::unique_ptr<linklayer::LinkPort>> lines_;
    linklayer::LinkPort* line_ = nullptr;
    long lineFailures_ = 0;
    std::unique_ptr<ui::TMainForm> form_;
};

// The command line's option table: the parser with every subcommand and option, and the
// values the options fill. RunCli reads the arguments with it, CliOptionTable lists it. The
// options hold the members' addresses: it stays where it is made.
struct Commands {
    Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    CLI::App Cli{messages::ProgramDescription, "brioprog-cli"};
    std::string Port;
    std::vector<CLI::Option*> PortOptions;
    bool PortsJson = false;
    CLI::App* Ports = nullptr;
    CLI::App* Info = nullptr;
    SlotArgs WriteArgs;
    bool WriteVerify = false;
    CLI::App* Write = nullptr;
    SlotOptions WriteOptions;
    std::string WriteImage;
    CLI::Option* WriteImageOption = nullptr;
    bool Erase = false;
    CLI::Option* EraseOption = nullptr;
    std::string OutFolder;
    CLI::App* Read = nullptr;
    std::string ReadImage;
    SlotArgs VerifyArgs;
    CLI::App* Verify = nullptr;
    SlotOptions VerifyOptions;
    std::string TestSlot;
    double Seconds = 2;
    CLI::App* Test = nullptr;
};

Commands::Commands() {
    CLI::App& cli = Cli;
    UseCzechTexts(cli);
    cli.footer(messages::ExitCodes);
    cli.set_help_flag("-h,--help", messages::HelpHelp);
    cli.set_version_flag("--version", std::string("brioprog-cli ") + BRIOPROG_VERSION,
                         messages::VersionHelp);
    cli.require_subcommand(1);

    auto addPort = [this](CLI::App& command) {
        PortOptions.push_back(command.add_option("--port", Port, messages::PortHelp));
    };

    Ports = cli.add_subcommand("ports", messages::PortsDescription);
    UseCzechTexts(cli, *Ports);
    Ports->add_flag("--json", PortsJson, messages::PortsJsonHelp);
    Info = cli.add_subcommand("info", messages::InfoDescription);
    UseCzechTexts(cli, *Info);
    addPort(*Info);

    Write = cli.add_subcommand("write", messages::WriteDescription);
    UseCzechTexts(cli, *Write);
    addPort(*Write);
    WriteOptions = AddSlotOptions(*Write, WriteArgs);
    Write->add_flag("--verify", WriteVerify, messages::WriteVerifyHelp);
    WriteImageOption = Write->add_option("--image", WriteImage, messages::WriteImageHelp)
                           ->check(ExistingRegularFile());
    EraseOption = Write->add_flag("--erase", Erase, messages::EraseHelp);

    Read = cli.add_subcommand("read", messages::ReadDescription);
    UseCzechTexts(cli, *Read);
    addPort(*Read);
    Read->add_option("--out", OutFolder, messages::ReadOutHelp);
    Read->add_option("--image", ReadImage, messages::ReadImageHelp);

    Verify = cli.add_subcommand("verify", messages::VerifyDescription);
    UseCzechTexts(cli, *Verify);
    addPort(*Verify);
    VerifyOptions = AddSlotOptions(*Verify, VerifyArgs);

    Test = cli.add_subcommand("test", messages::TestDescription);
    UseCzechTexts(cli, *Test);
    addPort(*Test);
    Test->add_option("slot", TestSlot, messages::TestSlotHelp)
        ->required()
        ->check(OneOf({core::SlotNames.begin(), core::SlotNames.end()}, true));
    Test->add_option("--seconds", Seconds, messages::TestSecondsHelp)->check(Between(0.0, 3600.0));
}

}  // namespace

std::vector<CliCommand> CliOptionTable() {
    const Commands commands;
    std::vector<CliCommand> table;
    auto add = [&table](const CLI::App& app, std::string name) {
        CliCommand command{std::move(name), {}};
        for (const CLI::Option* o : app.get_options()) {
            // A positional argument (the slot of test) has no name to type.
            if (o->get_lnames().empty()) continue;
            CliOption option;
            for (const std::string& n : o->get_lnames())
                option.Names.push_back("--" + n);
            option.TakesValue = o->get_items_expected_max() > 0;
            command.Options.push_back(std::move(option));
        }
        table.push_back(std::move(command));
    };
    add(commands.Cli, "");
    for (const CLI::App* sub : commands.Cli.get_subcommands({}))
        add(*sub, sub->get_name());
    return table;
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    Commands commands;
    CLI::App& cli = commands.Cli;
    std::string& port = commands.Port;
    const std::vector<CLI::Option*>& portOptions = commands.PortOptions;
    const bool& portsJson = commands.PortsJson;
    CLI::App& ports = *commands.Ports;
    CLI::App& info = *commands.Info;
    SlotArgs& writeArgs = commands.WriteArgs;
    const bool& writeVerify = commands.WriteVerify;
    CLI::App& write = *commands.Write;
    const SlotOptions& writeOptions = commands.WriteOptions;
    const std::string& writeImage = commands.WriteImage;
    CLI::Option* writeImageOption = commands.WriteImageOption;
    const bool& erase = commands.Erase;
    CLI::Option* eraseOption = commands.EraseOption;
    const std::string& outFolder = commands.OutFolder;
    CLI::App& read = *commands.Read;
    const std::string& readImage = commands.ReadImage;
    SlotArgs& verifyArgs = commands.VerifyArgs;
    CLI::App& verify = *commands.Verify;
    const SlotOptions& verifyOptions = commands.VerifyOptions;
    std::string& testSlot = commands.TestSlot;
    const double& seconds = commands.Seconds;
    CLI::App& test = *commands.Test;

    auto usage = [&err](const std::string& line, const std::string& help = "brioprog-cli --help") {
        err << "brioprog-cli: " << messages::Usage(line, help) << '\n';
        return ExitUsage;
    };
    // A mistyped subcommand or option is named with the word it most likely meant. The
    // parser would only say that the subcommand is missing, or that a word was not expected.
    std::vector<std::string> subcommandNames;
    for (const CLI::App* sub : cli.get_subcommands({}))
        subcommandNames.push_back(sub->get_name());
    if (argc >= 2) {
        const std::string first = argv[1];
        const std::vector<std::string> topOptions = {"--help", "--version"};
        if (first.size() > 1 && first[0] == '-') {
            if (first != "-h" &&
                std::find(topOptions.begin(), topOptions.end(), first) == topOptions.end()) {
                // An option of the subcommands in front of the subcommand.
                const std::string name = first.substr(0, first.find('='));
                for (const CLI::App* sub : cli.get_subcommands({}))
                    if (!sub->get_options(
                                [&name](const CLI::Option* o) { return o->check_name(name); })
                             .empty())
                        return usage(messages::OptionAfterSubcommand(name, sub->get_name()));
                return usage(UnknownWordText(messages::UnknownOption, first, topOptions));
            }
        } else if (std::find(subcommandNames.begin(), subcommandNames.end(), first) ==
                   subcommandNames.end()) {
            return usage(UnknownWordText(messages::UnknownSubcommand, first, subcommandNames));
        }
    }

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse this way too.
        if (dynamic_cast<const CLI::Success*>(&e) != nullptr)
            return cli.exit(e, out, err) == 0 ? ExitOk : ExitUsage;
        // An unknown option of a subcommand: its name and the subcommand's nearest option.
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            const std::vector<std::string> extras = ExtraArguments(cli);
            for (const CLI::App* sub : cli.get_subcommands({})) {
                if (!sub->parsed()) continue;
                std::vector<std::string> names;
                for (const CLI::Option* o : sub->get_options())
                    for (const std::string& n : o->get_lnames())
                        names.push_back("--" + n);
                // The last one given, as the line has always named it.
                for (auto word = extras.rbegin(); word != extras.rend(); ++word)
                    if (word->size() > 1 && (*word)[0] == '-')
                        return usage(UnknownWordText(messages::UnknownOption,
                                                     word->substr(0, word->find('=')), names),
                                     "brioprog-cli " + sub->get_name() + " --help");
            }
        }
        return usage(CzechParseError(e, cli, std::vector<std::string>(argv + 1, argv + argc)));
    }

    // An empty --port (an unset variable in a script) names no port: it must not pick one.
    for (const CLI::Option* option : portOptions)
        if (option->count() > 0 && port.find_first_not_of(" \t") == std::string::npos)
            return usage(messages::EmptyPort);
    if (read.parsed() && outFolder.empty() && readImage.empty())
        return usage(messages::ReadNeedsTarget, "brioprog-cli read --help");
    if (write.parsed()) {
        if (std::string line =
                SlotContradiction(writeArgs, writeOptions, writeImageOption, eraseOption);
            !line.empty())
            return usage(line, "brioprog-cli write --help");
        bool anyFile = false;
        for (const auto& files : writeArgs.Files)
            anyFile = anyFile || !files.empty();
        // Four empty slots empty the module: only when asked for in so many words.
        if (!anyFile && writeImage.empty() && !erase)
            return usage(messages::WriteWouldErase, "brioprog-cli write --help");
    }
    if (verify.parsed())
        if (std::string line = SlotContradiction(verifyArgs, verifyOptions, nullptr, nullptr);
            !line.empty())
            return usage(line, "brioprog-cli verify --help");

    Session session(out, err, environment);
    if (ports.parsed()) {
        session.ListPorts(portsJson);
        return ExitOk;
    }
    if (port.empty()) {
        if (const int code = session.ConnectToTheOnlyModule()) return code;
    } else if (!session.Connect(port)) {
        return session.Interrupted() ? session.ReportInterrupt(false) : ExitFailure;
    }
    if (info.parsed()) {
        session.Info();
        return ExitOk;
    }
    if (write.parsed()) {
        const int prepared = writeImage.empty() ? session.Prepare(writeArgs, writeOptions)
                                                : session.OpenImage(writeImage);
        if (prepared) return prepared;
        if (const int code = session.Write()) return code;
        return writeVerify ? session.Verify() : ExitOk;
    }
    if (verify.parsed()) {
        if (const int code = session.Prepare(verifyArgs, verifyOptions)) return code;
        return session.Verify();
    }
    if (read.parsed()) return session.Read(outFolder, readImage);
    if (test.parsed()) {
        int slot = 1;
        for (char& c : testSlot)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (std::size_t i = 0; i < 4; ++i)
            if (testSlot == core::SlotNames[i]) slot = static_cast<int>(i) + 1;
        return session.Test(slot, seconds);
    }
    return ExitUsage;
}

}  // namespace app
