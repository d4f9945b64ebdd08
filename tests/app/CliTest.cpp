// brioprog-cli against the virtual module, run in-process through RunCli: on a pty in a
// thread of its own at the real clock, or, where a test waits for answers that never come,
// in the test's own thread on a clock that jumps over those waits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../serial/SerialTestSupport.h"
#include "../transfer/InProcessModule.h"
#include "RunCliArgs.h"
#include "app/Cli.h"
#include "core/MessageTexts.h"
#include "platform/Clock.h"
#include "sim/Module.h"
#include "sim/PtyRunner.h"

namespace {

// The far end of a port's line in the test's own process: a module that answers at once,
// as the bytes reach it (a mute one stands for a tty where nothing answers). The port is
// listed from a device node of its own, which the command never opens.
struct LineEnd {
    sim::Module Module;
    // The line drops when the command sends its byte number HangUpAt on one connect
    // (1-based; 0: never); the module does not get that byte.
    long HangUpAt = 0;
    // Every byte that reached the module, over all the commands run.
    std::vector<std::uint8_t> Heard;
    // How many times a command opened the port.
    int Opens = 0;
    // The listed device (a pty, so that the port scan takes it for a serial port).
    serial::test::Pty Node;
    std::string Path;
};

// The command's side of a LineEnd.
class Line : public transfer::test::ModulePort {
public:
    Line(platform::Application& app, linklayer::ModuleLink& link, LineEnd& end)
        : ModulePort(app, link, end.Module), end_(end) {
        HangUpAt = end.HangUpAt;
        // A byte the line drops at is not heard.
        Record = true;
    }
    void WriteByte(std::uint8_t b) override {
        Hear([&] { ModulePort::WriteByte(b); });
    }
    void WriteBytes(std::span<const std::uint8_t> bytes, std::size_t& taken) override {
        Hear([&] { ModulePort::WriteBytes(bytes, taken); });
    }

private:
    // What the module got while `send` ran (also when the line dropped) goes to the end's
    // account at once.
    template <class Send>
    void Hear(Send send) {
        struct Heard {
            Line& line;
            ~Heard() {
                auto& heard = line.end_.Heard;
                heard.insert(heard.end(), line.Recorded.begin(), line.Recorded.end());
                line.Recorded.clear();
            }
        } heard{*this};
        send();
    }

    LineEnd& end_;
};

struct Cli : ::testing::Test {
    void StartModule(sim::RunnerOptions options = {}) {
        options.Folder = machine.Root.Path + "/run";
        options.Name = "brio";
        runner = std::make_unique<sim::PtyRunner>(std::move(options));
        std::string error;
        ASSERT_TRUE(runner->Start(error)) << error;
        machine.Directory.Refresh();
    }
    // Another module, published in `folder` (the scan's folder or one it never looks at).
    sim::PtyRunner& StartAnother(const std::string& folder, const std::string& name) {
        sim::RunnerOptions options;
        options.Folder = folder;
        options.Name = name;
        others.push_back(std::make_unique<sim::PtyRunner>(std::move(options)));
        std::string error;
        EXPECT_TRUE(others.back()->Start(error)) << error;
        machine.Directory.Refresh();
        return *others.back();
    }
    // A module in the test's own process, published under the name StartModule gives its
    // own (so one of them to a test).
    LineEnd& ModuleInProcess(sim::ModuleConfig config = {}) {
        LineEnd& end = AddLineEnd(config);
        end.Path = machine.Root.Path + "/run/brio";
        std::filesystem::create_symlink(end.Node.SlavePath, end.Path);
        machine.Directory.Refresh();
        return end;
    }
    // A tty of the machine (see FakeMachine::Tty) whose line leads into the test's process.
    LineEnd& TtyInProcess(const std::string& name, sim::ModuleConfig config, bool hardware = true) {
        LineEnd& end = AddLineEnd(config);
        end.Path = machine.Root.Path + "/dev/" + name;
        machine.Tty(name, end.Node.SlavePath, hardware);
        machine.Directory.Refresh();
        return end;
    }
    static sim::ModuleConfig Mute() {
        sim::ModuleConfig config;
        config.Faults.Mute = true;
        return config;
    }
    // With a line end in the test's process, every port the command opens leads to one, and
    // the command runs on the test's clock, on which a wait for an answer that never comes
    // ends at once.
    int Run(std::vector<std::string> args) {
        app::CliEnvironment environment;
        environment.Ports = &machine.Directory;
        if (!ends.empty()) {
            environment.Clock = clock;
            environment.Line =
                [this](platform::Application& app, linklayer::ModuleLink& link,
                       const std::string& device) -> std::unique_ptr<linklayer::LinkPort> {
                for (const auto& end : ends)
                    if (end->Path == device) {
                        ++end->Opens;
                        return std::make_unique<Line>(app, link, *end);
                    }
                ADD_FAILURE() << "the command opened " << device << ", which leads nowhere";
                return nullptr;
            };
        }
        return app::test::RunCliArgs(std::move(args), out, err, environment);
    }
    std::string File(const std::string& name, std::size_t count, int start) {
        std::vector<char> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(1 + (start + static_cast<int>(i)) % 254);
        const std::string path = machine.Root.Path + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        return path;
    }
    // Slots of every kind: A1 with a loop and the switch output, A2 with three phases,
    // B at 8 kHz.
    std::vector<std::string> SlotArgs() {
        return {
            "--a1",
            File("a1.raw", 1000, 0),
            "--a1-mode",
            "loop",
            "--a2",
            File("a2.raw", 100, 7) + "," + File("a2b.raw", 300, 50) + "," + File("a2c.raw", 40, 90),
            "--b1",
            File("b1.raw", 700, 3),
            "--b-8k",
            "--a1-output",
            "switch"};
    }
    std::vector<std::string> With(std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }

    LineEnd& AddLineEnd(sim::ModuleConfig config) {
        ends.push_back(std::make_unique<LineEnd>());
        ends.back()->Module = sim::Module(config);
        return *ends.back();
    }

    serial::test::FakeMachine machine;
    std::unique_ptr<sim::PtyRunner> runner;
    std::vector<std::unique_ptr<LineEnd>> ends;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::vector<std::unique_ptr<sim::PtyRunner>> others;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(Cli, WriteVerifyThenAChangedByteFailsAtItsAddress) {
    StartModule();
    ASSERT_EQ(Run(With({"write", "--port", "1", "--verify"}, SlotArgs())), app::ExitOk)
        << err.str();
    EXPECT_EQ(out.str(), "A1: souhlasí\nA2: souhlasí\nB1: souhlasí\nB2: souhlasí\n");
    // One progress line per slot on a pipe, for the write and for the verify.
    EXPECT_NE(err.str().find("A1: 1001 B"), std::string::npos) << err.str();
    // The module holds A2 (three phases, 443 bytes) at 4096; flags: loop + three phases.
    const auto entry = runner->WithModule([](sim::Module& m) { return m.Directory()[1]; });
    EXPECT_EQ(entry, (sim::SlotEntry{16, 443, 0x13}));

    runner->WithModule([](sim::Module& m) { m.Flash()[4096 + 200] ^= 0x01; });
    EXPECT_EQ(Run(With({"verify", "--port", runner->LinkPath()}, SlotArgs())), app::ExitMismatch)
        << err.str();
    EXPECT_NE(out.str().find("A2: liší se na adrese 0x0010C8 (4296)"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("B1: souhlasí"), std::string::npos);
    // Other arguments than the write's: the header tells.
    runner->WithModule([](sim::Module& m) { m.Flash()[4096 + 200] ^= 0x01; });
    auto args = SlotArgs();
    args.pop_back();
    args.pop_back();
    EXPECT_EQ(Run(With({"verify", "--port", "1"}, args)), app::ExitMismatch);
    EXPECT_NE(out.str().find("A1: hlavička se liší (příznaky)"), std::string::npos) << out.str();
}

TEST_F(Cli, ReadThenTheExportedFilesVerifyAgainstTheModule) {
    StartModule();
    ASSERT_EQ(Run(With({"write", "--port", "1"}, SlotArgs())), app::ExitOk) << err.str();
    const std::string folder = machine.Root.Path + "/out";
    ASSERT_EQ(Run({"read", "--port", "1", "--out", folder}), app::ExitOk) << err.str();
    EXPECT_NE(out.str().find("A2: " + folder + "/A2.wav, " + folder + "/A2_2.wav, " + folder +
                             "/A2_3.wav"),
              std::string::npos)
        << out.str();
    std::ifstream servo(folder + "/A1.srv", std::ios::binary);
    EXPECT_TRUE(servo.good());
    // The files read back, loaded as a write would load them, are what the module holds:
    // A1's servo file beside it included.
    EXPECT_EQ(Run({"verify", "--port", "1", "--a1", folder + "/A1.wav", "--a1-mode", "loop", "--a2",
                   folder + "/A2.wav," + folder + "/A2_2.wav," + folder + "/A2_3.wav", "--b1",
                   folder + "/B1.wav", "--b-8k", "--a1-output", "switch"}),
              app::ExitOk)
        << out.str() << err.str();
}

TEST_F(Cli, InfoPortsAndTest) {
    StartModule();
    ASSERT_EQ(Run({"info", "--port", "1"}), app::ExitOk) << err.str();
    EXPECT_EQ(out.str(), "Paměť: 1048576 B\nStránka: 4096 B\n");
    ASSERT_EQ(Run({"ports"}), app::ExitOk);
    EXPECT_NE(out.str().find("COM1  " + runner->LinkPath() + " – virtuální modul"),
              std::string::npos)
        << out.str();
    const std::size_t mark = runner->Received().size();
    ASSERT_EQ(Run({"test", "--port", "1", "b1", "--seconds", "0.05"}), app::ExitOk) << err.str();
    const auto r = runner->Received();
    const std::vector<std::uint8_t> sent(r.begin() + static_cast<std::ptrdiff_t>(mark), r.end());
    // Identify, start code, stop code (B1's stop code is 0xA7).
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{'S', 0x33, 0xA7}));
}

TEST_F(Cli, ASilentModuleAndAMissingPortFail) {
    ModuleInProcess(Mute());
    EXPECT_EQ(Run({"info", "--port", "1"}), app::ExitFailure);
    EXPECT_NE(err.str().find("Brio+ nenalezen!"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"info", "--port", "/dev/no-such-port"}), app::ExitFailure);
    EXPECT_NE(err.str().find("nenalezen"), std::string::npos);
}

TEST_F(Cli, WithoutPortTheOneModuleThatAnswersIsUsed) {
    // A silent tty beside it: asked too, and its silence is nobody's failure.
    const LineEnd& silent = TtyInProcess("ttyS0", Mute());
    // A Bluetooth port: listed, but opening it would start a connection, so it is not asked.
    const LineEnd& bluetooth = TtyInProcess("rfcomm0", {}, false);
    ModuleInProcess();
    ASSERT_EQ(Run({"info"}), app::ExitOk) << err.str();
    EXPECT_EQ(out.str(), "Paměť: 1048576 B\nStránka: 4096 B\n");
    EXPECT_EQ(err.str(), "");
    // The identify, and the end marker for a module left inside a slot; no more.
    EXPECT_EQ(silent.Heard, (std::vector<std::uint8_t>{'S', 0x00}));
    EXPECT_EQ(bluetooth.Opens, 0);
    ASSERT_EQ(Run({"ports"}), app::ExitOk) << err.str();
    EXPECT_NE(out.str().find("/dev/rfcomm0"), std::string::npos) << out.str();
}

TEST_F(Cli, WithoutPortNoModuleFailsAndSeveralAskTheUserToChoose) {
    EXPECT_EQ(Run({"info"}), app::ExitFailure);
    EXPECT_NE(err.str().find("neodpověděl modul Brio+"), std::string::npos) << err.str();
    {
        // One that answers with sizes the wire cannot address is named with them.
        sim::RunnerOptions options;
        options.Config.Faults.ReplaceIdentify = true;
        options.Config.Faults.IdentifyReply = {0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00};
        StartModule(options);
        EXPECT_EQ(Run({"info"}), app::ExitFailure);
        EXPECT_EQ(err.str(),
                  "brioprog-cli: Brio+ ohlásil nepoužitelné velikosti: paměť 4294967295 B, "
                  "stránka 4096 B (port COM1)\n");
        runner.reset();
        machine.Directory.Refresh();
    }
    StartModule();
    sim::PtyRunner& second = StartAnother(machine.Root.Path + "/run", "brio2");
    EXPECT_EQ(Run({"info"}), app::ExitUsage);
    EXPECT_NE(err.str().find("odpovědělo více modulů"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("COM1  " + runner->LinkPath()), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("COM2  " + second.LinkPath()), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

TEST_F(Cli, PortTakesComNumbersAndAnyPathToATtyListedOrNot) {
    StartModule();
    // A module the scan never sees (a pty of socat, say), and a link of the user's to it.
    sim::PtyRunner& hidden = StartAnother(machine.Root.Path + "/elsewhere", "hidden");
    const std::string link = machine.Root.Path + "/my-module";
    std::filesystem::create_symlink(hidden.SlavePath(), link);
    for (const std::string& port : {std::string("COM1"), std::string("com1"), runner->SlavePath(),
                                    hidden.SlavePath(), link, hidden.LinkPath()}) {
        EXPECT_EQ(Run({"info", "--port", port}), app::ExitOk) << port << ": " << err.str();
        EXPECT_EQ(out.str(), "Paměť: 1048576 B\nStránka: 4096 B\n") << port;
    }
    // What reached which module: three identifies each.
    const auto identifies = [](const std::vector<std::uint8_t>& bytes) {
        return std::count(bytes.begin(), bytes.end(), 'S');
    };
    EXPECT_EQ(identifies(runner->Received()), 3);
    EXPECT_EQ(identifies(hidden.Received()), 3);
    for (const char* port : {"COM0", "COM257", "COMx"}) {
        EXPECT_EQ(Run({"info", "--port", port}), app::ExitFailure) << port;
        EXPECT_NE(err.str().find("nenalezen"), std::string::npos) << err.str();
    }
}

TEST_F(Cli, PortsTellEachAdaptersStablePathAndIdsAlsoAsJson) {
    const LineEnd& adapter = TtyInProcess("ttyUSB0", Mute());
    const std::string usb = machine.Root.Path + "/sys/devices/usb1/1-1";
    std::filesystem::create_directories(usb);
    for (auto [file, text] : {std::pair{"idVendor", "0403"},
                              {"idProduct", "6001"},
                              {"product", "FT232R USB UART"},
                              {"manufacturer", "FTDI"},
                              {"serial", "A50285BI"}})
        std::ofstream(usb + "/" + file) << text << "\n";
    std::filesystem::remove(machine.Root.Path + "/sys/ttyUSB0/device");
    std::filesystem::create_symlink(usb, machine.Root.Path + "/sys/ttyUSB0/device");
    const std::string byId = machine.Root.Path + "/dev/serial/by-id";
    std::filesystem::create_directories(byId);
    std::filesystem::create_symlink("../../ttyUSB0", byId + "/usb-FTDI_FT232R_A50285BI-if00-port0");
    const LineEnd& module = ModuleInProcess();

    ASSERT_EQ(Run({"ports"}), app::ExitOk) << err.str();
    EXPECT_EQ(out.str(), "COM1  " + machine.Root.Path +
                             "/dev/ttyUSB0 – FT232R USB UART (0403:6001)\n"
                             "    stálá cesta: " +
                             byId +
                             "/usb-FTDI_FT232R_A50285BI-if00-port0\n"
                             "    sériové číslo: A50285BI\n"
                             "COM2  " +
                             module.Path + " – virtuální modul\n");

    ASSERT_EQ(Run({"ports", "--json"}), app::ExitOk) << err.str();
    const auto ports = nlohmann::json::parse(out.str());
    ASSERT_EQ(ports.size(), 2u) << out.str();
    EXPECT_EQ(ports[0]["port"], "COM1");
    EXPECT_EQ(ports[0]["number"], 1);
    EXPECT_EQ(ports[0]["path"], machine.Root.Path + "/dev/ttyUSB0");
    EXPECT_EQ(ports[0]["kind"], "usb");
    EXPECT_EQ(ports[0]["usable"], true);
    EXPECT_EQ(ports[0]["by_id"], byId + "/usb-FTDI_FT232R_A50285BI-if00-port0");
    EXPECT_EQ(ports[0]["product"], "FT232R USB UART");
    EXPECT_EQ(ports[0]["vendor_product"], "0403:6001");
    EXPECT_EQ(ports[0]["serial"], "A50285BI");
    EXPECT_EQ(ports[1]["port"], "COM2");
    EXPECT_EQ(ports[1]["kind"], "virtual");
    EXPECT_TRUE(ports[1]["by_id"].is_null());
    // The stable path reaches the adapter (a silent one here) as its number does.
    EXPECT_EQ(Run({"info", "--port", byId + "/usb-FTDI_FT232R_A50285BI-if00-port0"}),
              app::ExitFailure);
    EXPECT_EQ(adapter.Heard, (std::vector<std::uint8_t>{'S', 0x00}));
    EXPECT_EQ(module.Opens, 0);
}

TEST_F(Cli, BadArgumentsGiveTheUsageAndStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"write", "--port", "1", "--a1-mode", "sometimes"},
        {"test", "--port", "1", "C3"},
        {"read", "--port", "1"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), app::ExitUsage) << ::testing::PrintToString(args);
        EXPECT_NE(err.str().find("--help"), std::string::npos) << err.str();
    }
    EXPECT_EQ(Run({"--help"}), app::ExitOk);
    EXPECT_NE(out.str().find("Návratové kódy"), std::string::npos);
    // The version is printed without a command, and nothing runs.
    EXPECT_EQ(Run({"--version"}), app::ExitOk);
    EXPECT_EQ(out.str(), "brioprog-cli " BRIOPROG_VERSION "\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(Cli, AFileTheLoaderRefusesFailsTheWriteBeforeAnythingIsWritten) {
    StartModule();
    const std::string path = machine.Root.Path + "/bad.wav";
    std::ofstream(path) << "not a wave file at all, long enough to have a header of 44 bytes";
    EXPECT_EQ(Run({"write", "--port", "1", "--a1", path}), app::ExitFailure);
    // A .wav the loader does not take goes to the conversion, which cannot read it either.
    EXPECT_NE(err.str().find(std::string(core::texts::SoundRead1)), std::string::npos) << err.str();
    const auto received = runner->Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), 'P'), 0);
}

TEST_F(Cli, APageOfPartBlocksIsRefusedBeforeAnyByteIsSent) {
    // Pages that are not whole 256-byte blocks put A2 inside A1.
    {
        sim::RunnerOptions options;
        options.Config.MemorySize = 16384;
        options.Config.PageSize = 255;
        StartModule(options);
        EXPECT_EQ(Run({"write", "--port", "1", "--a1", File("a.raw", 1000, 0), "--a2",
                       File("b.raw", 700, 3)}),
                  app::ExitFailure);
        const std::string said = err.str();
        EXPECT_NE(said.find("16384 B"), std::string::npos) << said;
        EXPECT_NE(said.find("255 B"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        const auto received = runner->Received();
        EXPECT_EQ(std::count(received.begin(), received.end(), 'P'), 0);
    }
}

TEST_F(Cli, ASlotEndingOnTheMemorysLastByteIsWrittenWhole) {
    // 16 KiB, 4096-byte pages: B2 at 12288 with 1000 + 1000 + 2093 values ends with its end
    // marker on the memory's last byte, whole, and the verify agrees.
    sim::ModuleConfig config;
    config.MemorySize = 16384;
    const LineEnd& brio = ModuleInProcess(config);
    const std::string b2 =
        File("p1.raw", 1000, 0) + "," + File("p2.raw", 1000, 5) + "," + File("p3.raw", 2093, 9);
    ASSERT_EQ(Run({"write", "--port", "1", "--verify", "--b2", b2}), app::ExitOk) << err.str();
    EXPECT_NE(out.str().find("B2: souhlasí"), std::string::npos) << out.str();
    EXPECT_EQ(brio.Module.Directory()[3], (sim::SlotEntry{48, 4096, 0x03}));
    EXPECT_EQ(brio.Module.Flash()[16383], 0);
}

// Every failure of the command line is one Czech line on stderr that says what failed,
// where and why, and a non-zero exit status.
TEST_F(Cli, EveryFailureSaysWhatWhereAndWhy) {
    StartModule();
    // A port number the machine does not have.
    EXPECT_EQ(Run({"info", "--port", "57"}), app::ExitFailure);
    EXPECT_EQ(err.str(), "brioprog-cli: port 57 nenalezen (porty vypíše: brioprog-cli ports)\n");

    // A port another program holds (a second copy of this one takes the same lock).
    {
        const int held = ::open(runner->LinkPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(Run({"info", "--port", runner->LinkPath()}), app::ExitFailure);
        const std::string said = err.str();
        EXPECT_NE(said.find("používá jiný program"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        ::close(held);
    }

    // A file the loader refuses: the file, the slot and the reason.
    const std::string bad = machine.Root.Path + "/bad.pcx";
    std::ofstream(bad) << "x";
    EXPECT_EQ(Run({"write", "--port", "1", "--b1", bad}), app::ExitFailure);
    EXPECT_NE(err.str().find("brioprog-cli: soubor " + bad + " (B1, fáze 1): "), std::string::npos)
        << err.str();

    // A check byte that is wrong: the slot and the block; the progress shows the slot short.
    runner->WithModule([](sim::Module& m) {
        sim::FaultOptions f;
        f.WrongCheckAtBlock = 2;
        m.SetFaults(f);
    });
    EXPECT_EQ(Run({"write", "--port", "1", "--a1", File("a1.raw", 1000, 0)}), app::ExitFailure);
    EXPECT_NE(err.str().find("brioprog-cli: Zápis selhal: A1 – chyba CRC v bloku 2\n"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("A1: 512 B"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("nedokončeno"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("Ok."), std::string::npos) << err.str();
}

TEST_F(Cli, ALineThatDropsDuringATestOrATransferFails) {
    StartModule();
    // The line drops at the stop code.
    const long already = runner->WithModule([](sim::Module& m) { return m.BytesReceived(); });
    runner->WithModule([&](sim::Module& m) {
        sim::FaultOptions f;
        f.HangUpAfterBytes = already + 2;  // identify, start code, then the stop code drops it
        m.SetFaults(f);
    });
    EXPECT_EQ(Run({"test", "--port", "1", "A1", "--seconds", "0.3"}), app::ExitFailure);
    EXPECT_NE(err.str().find("Spojení s Brio+ přerušeno!"), std::string::npos) << err.str();
    ASSERT_TRUE(runner->WaitForLines(2, std::chrono::milliseconds(5000)));

    // During a write: the slot and how far it got (a fresh module: each drops once).
    runner.reset();
    sim::RunnerOptions options;
    options.Config.Faults.HangUpAfterBytes = 1 + 10 + 2000;
    StartModule(options);
    EXPECT_EQ(Run({"write", "--port", runner->LinkPath(), "--a1", File("big.raw", 5000, 0)}),
              app::ExitFailure);
    EXPECT_NE(err.str().find("brioprog-cli: Spojení s Brio+ přerušeno! A1, zapsáno "),
              std::string::npos)
        << err.str();
}

// A failed write names the slot and its cause from what the write found: a wrong check byte,
// a module that stopped answering and a line that dropped read differently. The slot is B1
// (A1 and A2 empty: a header of 10 bytes and the end marker each), so that the line cannot
// come from the first slot by default.
TEST_F(Cli, AFailedWriteNamesTheSlotAndItsCause) {
    struct Case {
        const char* what;
        std::function<void(LineEnd&)> fault;
        const char* line;  // the start of the failure line
    };
    const Case cases[] = {
        {"check byte",
         [](LineEnd& end) {
             sim::FaultOptions f;
             f.WrongCheckAtBlock = 2;
             end.Module.SetFaults(f);
         },
         "brioprog-cli: Zápis selhal: B1 – chyba CRC v bloku 2\n"},
        // Commands before B1's header: the identify, then A1's and A2's header and end.
        {"time-out",
         [](LineEnd& end) {
             sim::FaultOptions f;
             f.SilentFromCommand = end.Module.CommandsUnderstood() + 6;
             end.Module.SetFaults(f);
         },
         "brioprog-cli: Zápis selhal: B1 – časový limit vypršel\n"},
        // The identify, A1 and A2 (11 bytes each), B1's header and 2000 of its bytes.
        {"line dropped", [](LineEnd& end) { end.HangUpAt = 1 + 11 + 11 + 10 + 2000; },
         "brioprog-cli: Spojení s Brio+ přerušeno! B1, zapsáno "},
    };
    LineEnd& brio = ModuleInProcess();
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        // A fresh module for each.
        brio.Module = sim::Module();
        brio.HangUpAt = 0;
        c.fault(brio);
        err.str("");
        EXPECT_EQ(Run({"write", "--port", brio.Path, "--b1", File("b1.raw", 5000, 0)}),
                  app::ExitFailure)
            << c.what;
        const std::string said = err.str();
        const auto at = said.find(c.line);
        EXPECT_NE(at, std::string::npos) << c.what << ": " << said;
        if (at != std::string::npos) lines.push_back(said.substr(at, said.find('\n', at) - at));
        // B1's progress line ends short; no success is reported.
        EXPECT_NE(said.find("nedokončeno"), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(said.find("Ok."), std::string::npos) << c.what << ": " << said;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            EXPECT_NE(lines[i], lines[j]);
}

TEST_F(Cli, CommandLineTextsAreCzech) {
    EXPECT_EQ(Run({"test", "--port", "1"}), app::ExitUsage);
    EXPECT_EQ(err.str(), "brioprog-cli: chybí povinný údaj slot (nápověda: brioprog-cli --help)\n");
    EXPECT_EQ(Run({"write", "--a1", machine.Root.Path + "/none.wav"}), app::ExitUsage);
    EXPECT_NE(err.str().find("soubor neexistuje: " + machine.Root.Path + "/none.wav"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(Run({"info", "--bogus"}), app::ExitUsage);
    EXPECT_NE(err.str().find("neznámá volba „--bogus“"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"--help"}), app::ExitOk);
    for (const char* word : {"Použití:", "Volby:", "Podpříkazy:", "vypíše tuto nápovědu"})
        EXPECT_NE(out.str().find(word), std::string::npos) << word << "\n" << out.str();
    for (const char* english : {"Usage", "Options", "Subcommands", "Print this help"})
        EXPECT_EQ(out.str().find(english), std::string::npos) << english << "\n" << out.str();
}

TEST_F(Cli, NoPipeDeviceOrPlantedLinkIsFollowed) {
    ModuleInProcess();
    // A pipe or a device as the servo file: refused before anything is opened.
    const std::string fifo = machine.Root.Path + "/servo.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& servo : {fifo, std::string("/dev/zero")}) {
        EXPECT_EQ(Run({"write", "--port", "1", "--servo", servo}), app::ExitUsage) << servo;
        EXPECT_NE(err.str().find("není obyčejný soubor: " + servo), std::string::npos) << err.str();
    }

    // A link planted at one of the names a read writes: nothing is written through it.
    ASSERT_EQ(Run({"write", "--port", "1", "--a1", File("a1.raw", 700, 0)}), app::ExitOk)
        << err.str();
    const std::string folder = machine.Root.Path + "/out";
    std::filesystem::create_directories(folder);
    const std::string victim = machine.Root.Path + "/victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, folder + "/A1.srv");
    EXPECT_EQ(Run({"read", "--port", "1", "--out", folder}), app::ExitFailure);
    EXPECT_NE(err.str().find(folder + "/A1.srv je symbolický odkaz"), std::string::npos)
        << err.str();
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");

    // Without the link the read says what it wrote for every slot.
    std::filesystem::remove(folder + "/A1.srv");
    ASSERT_EQ(Run({"read", "--port", "1", "--out", folder}), app::ExitOk) << err.str();
    EXPECT_EQ(out.str(), "A1: " + folder + "/A1.wav, " + folder + "/A1.srv\n" +
                             "A2: prázdný, nic neuloženo\nB1: prázdný, nic neuloženo\n"
                             "B2: prázdný, nic neuloženo\n");
}

// Runs the program itself, as a user does, with stderr kept; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& errPath,
            const std::string& runtimeFolder = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        if (!runtimeFolder.empty()) ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("brioprog-cli")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BRIOPROG_CLI_PATH, argv.data());
        ::_exit(127);
    }
    return child;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Cli, AnInterruptedWriteSaysWhatTheModuleHoldsAndTheNextRunReachesIt) {
    // Ctrl+C or SIGTERM in the middle of A2's data, against a module at the real line rate;
    // then the next command, on the same module, which was not restarted.
    for (const int signal : {SIGINT, SIGTERM}) {
        sim::RunnerOptions options;
        options.Paced = true;
        StartModule(options);
        const std::string errPath = machine.Root.Path + "/stderr.txt";
        const pid_t child = Spawn({"write", "--port", runner->LinkPath(), "--a1",
                                   File("a1.raw", 300, 0), "--a2", File("a2.raw", 30000, 0)},
                                  errPath);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(
            runner->WaitForReceived(1 + 10 + 301 + 10 + 2000, std::chrono::milliseconds(15000)));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), app::ExitInterrupted);
        // After the progress lines, the one line that says what ended the write.
        const std::string text = ReadFile(errPath);
        const std::string line = std::string("\nbrioprog-cli: přerušeno (") +
                                 (signal == SIGINT ? "Ctrl+C" : "SIGTERM") +
                                 "); do modulu zapsány celé sloty A1; modul drží jen část zápisu\n";
        ASSERT_GE(text.size(), line.size());
        EXPECT_EQ(text.substr(text.size() - line.size()), line) << text;

        ASSERT_EQ(Run({"info", "--port", runner->LinkPath()}), app::ExitOk) << err.str();
        EXPECT_EQ(out.str(), "Paměť: 1048576 B\nStránka: 4096 B\n");
        ASSERT_EQ(Run({"write", "--port", runner->LinkPath(), "--a1", File("a1.raw", 300, 0)}),
                  app::ExitOk)
            << err.str();
        runner.reset();
    }
}

TEST_F(Cli, ASignalDuringTheConnectOrThePortSearchIsReportedAsSuch) {
    // A module that never answers keeps the identify waiting; the signal comes then.
    const std::string xdg = machine.Root.Path + "/xdg";
    std::filesystem::create_directories(xdg + "/brioprog");
    std::filesystem::permissions(xdg, std::filesystem::perms::owner_all);
    std::filesystem::permissions(xdg + "/brioprog", std::filesystem::perms::owner_all);
    sim::RunnerOptions options;
    options.Config.Faults.Mute = true;
    options.Folder = xdg + "/brioprog";
    options.Name = "brio";
    runner = std::make_unique<sim::PtyRunner>(std::move(options));
    std::string error;
    ASSERT_TRUE(runner->Start(error)) << error;
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"--port", {"info", "--port", runner->LinkPath()}},
                          Case{"the port search", {"info"}}}) {
        const std::size_t mark = runner->Received().size();
        const std::string errPath = machine.Root.Path + "/stderr.txt";
        const pid_t child = Spawn(c.args, errPath, xdg);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(runner->WaitForReceived(mark + 1, std::chrono::milliseconds(15000)));
        ::kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), app::ExitInterrupted) << c.what;
        EXPECT_EQ(ReadFile(errPath), "brioprog-cli: přerušeno (Ctrl+C)\n") << c.what;
    }
}

TEST_F(Cli, ATestTheModuleDoesNotAnswerFails) {
    struct Case {
        int silentFrom;  // the module's commands so far: the identify, the start, the stop
        const char* line;
    };
    LineEnd& brio = ModuleInProcess();
    for (const Case& c :
         {Case{2,
               "brioprog-cli: test A1: modul neodpověděl na spuštění ani na zastavení "
               "(Časový limit vypršel!)\n"},
          Case{3,
               "brioprog-cli: test A1: modul neodpověděl na zastavení (Časový limit "
               "vypršel!)\n"}}) {
        sim::FaultOptions f;
        f.SilentFromCommand = brio.Module.CommandsUnderstood() + c.silentFrom;
        brio.Module.SetFaults(f);
        EXPECT_EQ(Run({"test", "--port", "1", "A1", "--seconds", "0.05"}), app::ExitFailure)
            << c.silentFrom;
        EXPECT_EQ(err.str(), c.line);
    }
    // The stop goes also after a start that got no answer: a module may play without
    // having said so.
    const auto& r = brio.Heard;
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(r.end() - 3, r.end()),
              (std::vector<std::uint8_t>{'S', '1', '!'}));
}

// Mistakes in the arguments end the command with status 2 and one line that names what is
// wrong, before any port is opened: the module beside it hears nothing.
TEST_F(Cli, MistakesAreRefusedBeforeAnyPortIsOpened) {
    StartModule();
    const std::string a = File("a.raw", 500, 0);
    const std::string image = machine.Root.Path + "/sada.brio";
    std::ofstream(image) << "not looked at";
    const std::string help = " (nápověda: brioprog-cli --help)\n";
    const std::string writeHelp = " (nápověda: brioprog-cli write --help)\n";
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        // An empty variable in a script.
        {{"info", "--port", ""},
         "--port je prázdný; zadejte číslo portu, COM a číslo, nebo cestu k zařízení (porty "
         "vypíše: brioprog-cli ports)" +
             help},
        {{"write", "--port", " ", "--a1", a},
         "--port je prázdný; zadejte číslo portu, COM a číslo, nebo cestu k zařízení (porty "
         "vypíše: brioprog-cli ports)" +
             help},
        // Options that contradict each other, both named.
        {{"write", "--a-button", "--a1-mode", "none", "--a1", a},
         "volby --a-button a --a1-mode none nelze spojit (funkce tlačítka hraje A1 ve smyčce)" +
             writeHelp},
        {{"write", "--a1", a, "--a-button", "--a2", a},
         "volby --a-button a --a2 nelze spojit (s funkcí tlačítka kanál nemá druhý vzorek A2)" +
             writeHelp},
        {{"verify", "--b-button", "--b2-mode", "loop"},
         "volby --b-button a --b2-mode nelze spojit (s funkcí tlačítka kanál nemá druhý vzorek "
         "B2) (nápověda: brioprog-cli verify --help)\n"},
        {{"write", "--image", image, "--b-8k"},
         "volby --image a --b-8k nelze spojit (sada obsahuje sloty i jejich nastavení)" +
             writeHelp},
        {{"write", "--a2", a + "," + a, "--a2-mode", "loop"},
         "volby --a2 a --a2-mode loop nelze spojit (fáze 2 a 3 hraje jen mód loop3)" + writeHelp},
        {{"write", "--erase", "--b1", a},
         "volby --erase a --b1 nelze spojit (--erase zapíše prázdné sloty)" + writeHelp},
        // Emptying the module is asked for in so many words.
        {{"write"},
         "write bez souborů slotů a bez --image by modul vyprázdnil; zadejte soubory (--a1 … "
         "--b2) nebo sadu (--image), nebo modul vyprázdněte volbou --erase" +
             writeHelp},
        // Misspellings: the word and the one most likely meant.
        {{"wirte", "--a1", a}, "neznámý podpříkaz „wirte“ (nejspíš write)" + help},
        {{"--verison"}, "neznámá volba „--verison“ (nejspíš --version)" + help},
        {{"write", "--veriffy", "--a1", a},
         "neznámá volba „--veriffy“ (nejspíš --verify)" + writeHelp},
        {{"frobnicate"},
         "neznámý podpříkaz „frobnicate“ (možnosti: ports, info, write, read, verify, test)" +
             help},
        {{"--port", "1", "info"},
         "volba --port patří za podpříkaz (brioprog-cli info --port …)" + help},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Args), app::ExitUsage) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(err.str(), "brioprog-cli: " + c.Says) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_TRUE(runner->Received().empty());
}

// Each kind of mistake the parser finds is worded from the kind of its error and the options
// the parser holds, not from the English text of its message: an argument or a value
// holding ": " or a dash is named whole, as it was given, not cut where an English text
// would be split.
TEST_F(Cli, ParseErrorsNameWhatWasGivenWhole) {
    StartModule();
    const std::string a = File("a.raw", 500, 0);
    const std::string help = " (nápověda: brioprog-cli --help)\n";
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {{}, "chybí podpříkaz (ports, info, write, read, verify, test)" + help},
        {{"test", "--port", "1"}, "chybí povinný údaj slot" + help},
        {{"info", "--port", "1", "extra"}, "nečekaný argument: extra" + help},
        // Several: the last one first, as the line has always listed them.
        {{"info", "--port", "1", "one", "two"}, "nečekané argumenty: two one" + help},
        {{"info", "--port", "1", "take: 2"}, "nečekaný argument: take: 2" + help},
        // A word with a dash inside is no option.
        {{"info", "--port", "1", "a -b"}, "nečekaný argument: a -b" + help},
        {{"info", "--port"}, "chybný počet hodnot u --port" + help},
        {{"read", "--port", "1", "--out", "x", "--out", "y"}, "chybný počet hodnot u --out" + help},
        {{"write", "--a1", a, "--split", "1:2", "--crossfade", "abc"},
         "neplatná hodnota: --a1-crossfade = abc" + help},
        {{"write", "--a1", a, "--split", "1:2", "--crossfade", "1: 2"},
         "neplatná hodnota: --a1-crossfade = 1: 2" + help},
        {{"write", "--a1", a, "--verify=maybe"}, "neplatná hodnota: --verify = maybe" + help},
        {{"write", "--a1", a, "--crossfade", "5"},
         "volba --a1-crossfade vyžaduje --a1-split" + help},
        {{"write", "--a1", a, "--servo-from-sound", "--servo", a},
         "volby --servo a --servo-from-sound nelze spojit" + help},
        {{"test", "--port", "1", "A1", "--seconds", "x"},
         "--seconds: „x“ není číslo od 0 do 3600" + help},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Args), app::ExitUsage) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(err.str(), "brioprog-cli: " + c.Says) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_TRUE(runner->Received().empty());
}

TEST_F(Cli, WriteEmptiesTheModuleOnlyWithErase) {
    StartModule();
    ASSERT_EQ(Run({"write", "--port", "1", "--a1", File("a1.raw", 1000, 0)}), app::ExitOk)
        << err.str();
    const auto a1 = [this] {
        return runner->WithModule([](sim::Module& m) { return m.Directory()[0].Length; });
    };
    ASSERT_EQ(a1(), 1001u);
    EXPECT_EQ(Run({"write", "--port", "1"}), app::ExitUsage);
    EXPECT_EQ(a1(), 1001u);
    ASSERT_EQ(Run({"write", "--port", "1", "--erase"}), app::ExitOk) << err.str();
    // Four empty slots: each header says so.
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(runner->WithModule([s](sim::Module& m) { return m.Directory()[s].Length; }), 0u)
            << s;
}

// The phases of a slot as repeated options, and a comma in a file's name written as "\,".
TEST_F(Cli, PhasesComeAsRepeatedOptionsAndACommaInANameIsEscaped) {
    LineEnd& brio = ModuleInProcess();
    const std::string first = File("in.raw", 100, 7);
    const std::string loop = File("loop.raw", 300, 50);
    const std::string last = File("out, take 2.raw", 40, 90);
    std::string escaped = last;
    escaped.replace(escaped.find(','), 1, "\\,");
    const std::vector<std::vector<std::string>> forms = {
        {"--a2", first, "--a2", loop, "--a2", escaped},
        {"--a2", first + "," + loop, "--a2", escaped},
        {"--a2", first + "," + loop + "," + escaped},
    };
    for (const auto& form : forms) {
        brio.Module.Directory()[1] = {};
        ASSERT_EQ(Run(With({"write", "--port", "1"}, form)), app::ExitOk)
            << ::testing::PrintToString(form) << err.str();
        // Three phases at 4096, two separators and the end marker; loop + three phases.
        EXPECT_EQ(brio.Module.Directory()[1], (sim::SlotEntry{16, 443, 0x03}))
            << ::testing::PrintToString(form);
    }
    EXPECT_EQ(Run({"verify", "--port", "1", "--a2", first, "--a2", loop, "--a2", escaped}),
              app::ExitOk)
        << out.str() << err.str();
    // Without the escape the comma splits the name; the line says how to give it.
    EXPECT_EQ(Run({"write", "--port", "1", "--a2", first, "--a2", last}), app::ExitUsage);
    EXPECT_NE(err.str().find("čárku v názvu souboru zapište jako \\,"), std::string::npos)
        << err.str();
    EXPECT_EQ(
        Run({"write", "--port", "1", "--a2", first, "--a2", loop + "," + loop, "--a2", first}),
        app::ExitUsage);
    EXPECT_NE(err.str().find("--a2: nejvýše 3 soubory"), std::string::npos) << err.str();
}

// A module whose slots fill their pages exactly (as another writer may leave it) is over
// the window's memory count once read; the read goes well and says nothing of it.
TEST_F(Cli, ASuccessfulReadSaysNothingOfAFullMemory) {
    sim::ModuleConfig config;
    config.MemorySize = 16384;
    sim::Module& m = ModuleInProcess(config).Module;
    for (std::size_t s = 0; s < 4; ++s) {
        m.Directory()[s] = {static_cast<std::uint16_t>(16 * s), 4096, 0};
        for (std::size_t i = 0; i < 4095; ++i)
            m.Flash()[4096 * s + i] = static_cast<std::uint8_t>(1 + (i + s) % 254);
        m.Flash()[4096 * s + 4095] = 0;
    }
    const std::string folder = machine.Root.Path + "/out";
    ASSERT_EQ(Run({"read", "--port", "1", "--out", folder}), app::ExitOk) << err.str();
    EXPECT_EQ(err.str().find("Paměť"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("brioprog-cli:"), std::string::npos) << err.str();
    EXPECT_EQ(std::filesystem::file_size(folder + "/B2.wav"), 44u + 4095u);
}

// System errors in Czech words, whatever the locale; a link loop is no missing file.
TEST_F(Cli, SystemErrorsAreWordedInCzech) {
    StartModule();
    const std::string regular = File("plain.raw", 10, 0);
    const std::string loop = machine.Root.Path + "/loop";
    std::filesystem::create_symlink(loop, loop);
    const std::string dangling = machine.Root.Path + "/gone";
    std::filesystem::create_symlink(machine.Root.Path + "/nowhere", dangling);
    ASSERT_EQ(Run({"write", "--port", "1", "--a1", File("a1.raw", 700, 0)}), app::ExitOk)
        << err.str();
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Says;
    } cases[] = {
        {{"info", "--port", regular},
         app::ExitFailure,
         "nelze otevřít: není to sériový port (terminál)\n"},
        {{"write", "--port", "1", "--servo", loop},
         app::ExitUsage,
         "--servo: soubor " + loop +
             ": symbolické odkazy tvoří smyčku (nebo jsou příliš hluboko vnořené)"},
        {{"write", "--port", "1", "--a1", loop},
         app::ExitUsage,
         "brioprog-cli: soubor " + loop +
             ": symbolické odkazy tvoří smyčku (nebo jsou příliš hluboko vnořené)"},
        {{"write", "--port", "1", "--a1", dangling},
         app::ExitUsage,
         "brioprog-cli: odkaz vede na soubor, který neexistuje: " + dangling},
        {{"read", "--port", "1", "--out", dangling},
         app::ExitFailure,
         "brioprog-cli: složka " + dangling + " je odkaz, který nikam nevede\n"},
        {{"read", "--port", "1", "--out", regular},
         app::ExitFailure,
         "brioprog-cli: složka " + regular + ": není složka\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Args), c.Status) << ::testing::PrintToString(c.Args);
        EXPECT_NE(err.str().find(c.Says), std::string::npos)
            << ::testing::PrintToString(c.Args) << "\n"
            << err.str();
        const std::string said = err.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

}  // namespace
