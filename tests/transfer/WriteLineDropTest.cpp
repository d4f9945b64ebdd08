// A line that drops in the middle of a write: the write says where, to the byte, and the
// module holds exactly the bytes that went out before the drop.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "InProcessModule.h"

namespace {

using transfer::test::Bytes;
using transfer::test::Program;
using Kind = transfer::SlotOutcome::Kind;

sim::ModuleConfig SmallModule() {
    sim::ModuleConfig c;
    c.MemorySize = 65536;
    c.PageSize = 256;
    return c;
}

TEST(WriteLineDrop, TheOutcomeCountsTheBytesTheModuleTookBeforeTheDrop) {
    // A1's 700 samples: 2, 3, ... (never a marker); the write sends the servo value at each
    // block start in their place. The header is 10 bytes; the line drops at data byte
    // `dropAt` (1-based), before the module gets it.
    struct Case {
        const char* what;
        long dropAt;
    };
    for (const Case c :
         {Case{"the first data byte", 1}, Case{"inside the first block", 100},
          Case{"the first block's last byte", 256}, Case{"the byte after a check point", 257},
          Case{"inside the third block", 600}, Case{"the end marker", 701}}) {
        SCOPED_TRACE(c.what);
        sim::Module module(SmallModule());
        Program p(module);
        const auto reply = p.link.Identify();
        ASSERT_TRUE(reply.has_value());
        p.state.MemorySize = static_cast<std::int32_t>(reply->MemorySize);
        p.state.PageSize = static_cast<std::int32_t>(reply->PageSize);
        Bytes samples(700);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint8_t>(2 + i % 250);
        ASSERT_TRUE(p.import->LoadPhaseBytes(1, 1, "/nonexistent/a1.raw", samples).Done());

        const long received = module.BytesReceived();
        p.port.HangUpAt = p.port.Sent() + 10 + c.dropAt;
        const transfer::TransferOutcome outcome = p.write->Write();

        EXPECT_EQ(outcome.Of(1).Result, Kind::LineLost);
        EXPECT_EQ(outcome.Of(1).Bytes, c.dropAt - 1);
        for (int s = 2; s <= 4; ++s)
            EXPECT_EQ(outcome.Of(s).Result, Kind::NotReached) << s;
        // The header and the data bytes before the drop, and nothing after it.
        EXPECT_EQ(module.BytesReceived() - received, 10 + c.dropAt - 1);
        const Bytes& flash = module.Flash();
        for (long i = 1; i < c.dropAt - 1; ++i) {
            if (i % 256 == 0) continue;  // a block's first byte is its servo value
            ASSERT_EQ(flash[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(i)])
                << "byte " << i;
        }
        EXPECT_EQ(flash[static_cast<std::size_t>(c.dropAt - 1)], 0xFF);
    }
}

}  // namespace
