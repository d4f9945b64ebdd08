// A set saved from what a read brought back goes back into a module of the same sizes: the
// set's check asks what the write's memory plan asks, and takes a slot as the read describes
// it after a write that stopped part way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../files/TempDir.h"
#include "InProcessModule.h"

namespace {

using transfer::test::Bytes;
using transfer::test::Program;
using Kind = transfer::SlotOutcome::Kind;

sim::ModuleConfig Sizes(std::uint32_t memory, std::uint16_t page) {
    sim::ModuleConfig c;
    c.MemorySize = memory;
    c.PageSize = page;
    return c;
}

void Connect(Program& p) {
    const auto reply = p.link.Identify();
    ASSERT_TRUE(reply.has_value());
    p.state.MemorySize = static_cast<std::int32_t>(reply->MemorySize);
    p.state.PageSize = static_cast<std::int32_t>(reply->PageSize);
}

Bytes Tone(std::size_t n, int first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(2 + (first + i) % 250);
    return b;
}

// Reads every slot of `module` into a fresh program, saves the set, opens it in another
// fresh program and writes it into `target`; the set must open and the write must succeed.
void ReadSaveOpenWrite(sim::Module& module, sim::Module& target) {
    files::testing_support::TempDir dir;
    const std::string path = dir / "sada.brio";
    {
        Program p(module);
        Connect(p);
        const transfer::TransferOutcome read = p.read->ReadAll();
        ASSERT_TRUE(read.Ok()) << transfer::OutcomeTexts::End(read, transfer::Operation::Read);
        const core::Outcome saved = p.set->SaveImage(path);
        ASSERT_TRUE(saved.Done()) << saved.Problem;
    }
    Program q(target);
    Connect(q);
    const core::Outcome opened = q.set->OpenImage(path);
    ASSERT_TRUE(opened.Done()) << opened.Problem;
    const transfer::TransferOutcome written = q.write->Write();
    EXPECT_TRUE(written.Ok()) << transfer::OutcomeTexts::End(written, transfer::Operation::Write);
}

TEST(SetFromRead, ASlotACutWriteLeftFitsTheModuleItCameFrom) {
    // A 64 KiB module with 256-byte pages; the window loads before it connects, so B1's
    // 70,000 values are taken and the write cuts them to what the memory holds.
    sim::Module module(Sizes(65536, 256));
    {
        Program p(module);
        p.state.MemorySize = 16 * 1024 * 1024;
        p.state.PageSize = 256;
        ASSERT_TRUE(p.import->LoadPhaseBytes(2, 1, "/nonexistent/a2.raw", Tone(100, 0)).Done());
        ASSERT_TRUE(p.import->LoadPhaseBytes(3, 1, "/nonexistent/b1.raw", Tone(70000, 7)).Done());
        Connect(p);
        const transfer::TransferOutcome written = p.write->Write();
        ASSERT_EQ(written.Of(3).Result, Kind::Cut);
    }
    const Bytes flash = module.Flash();
    const auto directory = module.Directory();
    // Into the same module, and into an empty one of the same sizes.
    ReadSaveOpenWrite(module, module);
    EXPECT_EQ(module.Directory(), directory);
    EXPECT_EQ(module.Flash(), flash);
    sim::Module empty(Sizes(65536, 256));
    ReadSaveOpenWrite(module, empty);
    EXPECT_EQ(empty.Directory(), directory);
}

TEST(SetFromRead, AThreePhaseWriteStoppedInsidePhase2ComesBackAsARead) {
    // B1 loops in three phases: 300, 400 and 200 values; the write stops with a wrong check
    // byte inside phase 2 (after its second block: the separator and 211 values of phase 2
    // went), and the module keeps what came under a header of the bytes it took.
    sim::Module module(Sizes(65536, 256));
    {
        Program p(module);
        Connect(p);
        p.state.Slots[3].Loop = true;
        p.state.Slots[3].ThreePhase = true;
        for (int phase = 1; phase <= 3; ++phase)
            ASSERT_TRUE(p.import
                            ->LoadPhaseBytes(3, phase, "/nonexistent/b1.raw",
                                             Tone(phase == 1   ? 300
                                                  : phase == 2 ? 400
                                                               : 200,
                                                  phase))
                            .Done());
        sim::FaultOptions faults;
        faults.WrongCheckAtBlock = 2;
        module.SetFaults(faults);
        const transfer::TransferOutcome written = p.write->Write();
        ASSERT_EQ(written.Of(3).Result, Kind::CheckByteWrong);
        module.SetFaults({});
    }
    // B1 starts on the third page (A1 and A2 are empty, a page each): 300 values, the
    // separator, 211 values and the end marker.
    const Bytes flash = module.Flash();
    ReadSaveOpenWrite(module, module);
    // The same bytes of B1 (B2, which the stopped write never reached, is written now); the
    // header now says the phases the read found.
    EXPECT_TRUE(
        std::equal(flash.begin() + 512, flash.begin() + 512 + 513, module.Flash().begin() + 512));
    Program r(module);
    Connect(r);
    ASSERT_TRUE(r.read->ReadAll().Ok());
    const core::SampleDesc_T& b1 = r.state.Slots[3];
    EXPECT_EQ(b1.Phase1Len, 300);
    EXPECT_EQ(b1.Phase2Len, 211);
    EXPECT_EQ(b1.Phase3Len, 0);
    const Bytes& data = r.state.SampleData[3];
    ASSERT_GE(data.size(), 513u);
    EXPECT_EQ(data[300], 255);
    EXPECT_EQ(data[512], 0);
}

}  // namespace
