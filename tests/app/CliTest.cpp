// brioprog-cli against the virtual module on a pty, run in-process through RunCli.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../serial/SerialTestSupport.h"
#include "app/Cli.h"
#include "core/MessageTexts.h"
#include "sim/PtyRunner.h"

namespace {

struct Cli : ::testing::Test {
    void StartModule(sim::RunnerOptions options = {}) {
        options.Folder = machine.Root.Path + "/run";
        options.Name = "brio";
        runner = std::make_unique<sim::PtyRunner>(std::move(options));
        std::string error;
        ASSERT_TRUE(runner->Start(error)) << error;
        machine.Directory.Refresh();
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "brioprog-cli");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        out.str("");
        err.str("");
        app::CliEnvironment environment;
        environment.Ports = &machine.Directory;
        return app::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, environment);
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

    serial::test::FakeMachine machine;
    std::unique_ptr<sim::PtyRunner> runner;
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
    sim::RunnerOptions options;
    options.Config.Faults.Mute = true;
    StartModule(options);
    EXPECT_EQ(Run({"info", "--port", "1"}), app::ExitFailure);
    EXPECT_NE(err.str().find("Brio+ nenalezen!"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"info", "--port", "/dev/no-such-port"}), app::ExitFailure);
    EXPECT_NE(err.str().find("nenalezen"), std::string::npos);
}

TEST_F(Cli, BadArgumentsGiveTheUsageAndStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"info"},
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
    EXPECT_NE(err.str().find(std::string(core::texts::Wave1).substr(0, 16)), std::string::npos)
        << err.str();
    const auto received = runner->Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), 'P'), 0);
}

}  // namespace
