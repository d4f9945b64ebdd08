// A read and a verify over a line that brings more, less or other than the module's
// answers: every byte a read receives must come inside the answer it asked for, or the slot
// fails, and a read of several slots stops at the first slot that failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InProcessModule.h"

namespace {

using transfer::test::Arrival;
using transfer::test::Bytes;
using transfer::test::Program;
namespace texts = core::texts;

constexpr std::size_t FrameSize = 258;

bool IsBlock(const Bytes& answer) {
    return answer.size() == FrameSize && answer[0] == 0xFF && answer[1] == 0x00;
}

Bytes Frame(std::uint8_t fill, std::uint8_t last) {
    Bytes f(FrameSize, fill);
    f[0] = 0xFF;
    f[1] = 0x00;
    f.back() = last;
    return f;
}

// A module of 64 KiB holding an A1 of 20,000 samples (79 blocks with its end marker), an A2
// of 300, an empty B1 and a B2 of 10, as a write places them.
struct ModuleWithSlots {
    sim::Module module;
    ModuleWithSlots() : module(Config()) {
        Bytes& flash = module.Flash();
        auto place = [&](int index, std::uint16_t startBlock, int samples) {
            const std::size_t at = std::size_t{startBlock} * 256;
            for (int i = 0; i < samples; ++i)
                flash[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + i % 254);
            flash[at + static_cast<std::size_t>(samples)] = 0;
            // An empty slot's header says 0, a slot with samples counts its end marker.
            module.Directory()[static_cast<std::size_t>(index)] = sim::SlotEntry{
                startBlock, static_cast<std::uint32_t>(samples > 0 ? samples + 1 : 0), 0};
        };
        place(0, 0, 20000);
        place(1, 79, 300);
        place(2, 81, 0);
        place(3, 82, 10);
    }
    static sim::ModuleConfig Config() {
        sim::ModuleConfig c;
        c.MemorySize = 65536;
        c.PageSize = 256;
        return c;
    }
};

struct ReadLineFaults : ::testing::Test, ModuleWithSlots {
    Program p{module};
    void SetUp() override {
        const auto reply = p.link.Identify();
        ASSERT_TRUE(reply.has_value());
        p.state.MemorySize = static_cast<std::int32_t>(reply->MemorySize);
        p.state.PageSize = static_cast<std::int32_t>(reply->PageSize);
    }
    transfer::TransferOutcome ReadAll() { return p.read->ReadAll(); }
    static std::string Said(const transfer::TransferOutcome& outcome) {
        return transfer::OutcomeTexts::End(outcome, transfer::Operation::Read);
    }
};

// The line's misdeeds, each on the answers around A1's fifth block.
struct LineCase {
    const char* Name;
    // What the line makes of the answer; block counts the blocks answered so far, this one
    // included (0 for an answer that is not a block).
    std::function<std::vector<Arrival>(const Bytes& answer, int block)> Line;
    std::string_view Dialog;
    std::string Status;
};

std::vector<LineCase> LineCases() {
    const std::string damaged = "Čtení selhalo: A1 – data vzorku poškozena; A2, B1, B2 – nečteno";
    const std::string timeOut = "Čtení selhalo: A1 – časový limit vypršel; A2, B1, B2 – nečteno";
    auto whole = [](const Bytes& a) { return std::vector<Arrival>{{a, 0}}; };
    return {
        {"7 stray zeros inside block 6 (its last 7 bytes fall outside)",
         [whole](const Bytes& a, int block) {
             if (block != 6) return whole(a);
             Bytes b = a;
             b.insert(b.begin() + 5, 7, 0x00);
             return std::vector<Arrival>{{b, 0}};
         },
         texts::Samp2, damaged},
        {"7 stray bytes after block 5, in its hand-over",
         [whole](const Bytes& a, int block) {
             if (block != 5) return whole(a);
             Bytes b = a;
             b.insert(b.end(), 7, 0x55);
             return std::vector<Arrival>{{b, 0}};
         },
         texts::Samp2, damaged},
        {"7 stray bytes before block 6, a hand-over of their own",
         [whole](const Bytes& a, int block) {
             if (block != 6) return whole(a);
             return std::vector<Arrival>{{Bytes(7, 0x55), 0}, {a, 0}};
         },
         texts::Samp2, damaged},
        {"one extra block after block 5, in its hand-over",
         [whole](const Bytes& a, int block) {
             if (block != 5) return whole(a);
             Bytes b = a;
             const Bytes extra = Frame(0x33, 0x00);
             b.insert(b.end(), extra.begin(), extra.end());
             return std::vector<Arrival>{{b, 0}};
         },
         texts::Samp2, damaged},
        {"one extra block after block 5, a hand-over later (every later block shifts)",
         [whole](const Bytes& a, int block) {
             if (block != 5) return whole(a);
             return std::vector<Arrival>{{a, 0}, {Frame(0x33, 0x01), 0}};
         },
         texts::Samp2, damaged},
        {"block 5 twice",
         [](const Bytes& a, int block) {
             if (block != 5) return std::vector<Arrival>{{a, 0}};
             return std::vector<Arrival>{{a, 0}, {a, 0}};
         },
         texts::Samp2, damaged},
        {"a byte between the start and end characters of block 6",
         [whole](const Bytes& a, int block) {
             if (block != 6) return whole(a);
             Bytes b = a;
             b.insert(b.begin() + 1, 0x17);
             return std::vector<Arrival>{{b, 0}};
         },
         texts::Samp2, damaged},
        {"block 6 cut short, the rest never comes",
         [whole](const Bytes& a, int block) {
             if (block != 6) return whole(a);
             return std::vector<Arrival>{{Bytes(a.begin(), a.begin() + 100), 0}};
         },
         texts::Samp2, damaged},
        {"block 6 never comes",
         [whole](const Bytes& a, int block) {
             if (block != 6) return whole(a);
             return std::vector<Arrival>{};
         },
         texts::Zeit2, timeOut},
        {"3 stray bytes after A1's header",
         [whole](const Bytes& a, int block) {
             if (block != 0 || a.size() != 7) return whole(a);
             Bytes b = a;
             b.insert(b.end(), {1, 2, 3});
             return std::vector<Arrival>{{b, 0}};
         },
         texts::Samp2, damaged},
        {"a block after A1's last one, 20 ms later",
         [whole](const Bytes& a, int block) {
             if (block != 79) return whole(a);
             return std::vector<Arrival>{{a, 0}, {Frame(0x44, 0x00), 20}};
         },
         texts::Samp2, damaged},
        {"block 1 answered with a flood of 1000 blocks",
         [whole](const Bytes& a, int block) {
             if (block != 1) return whole(a);
             Bytes b;
             for (int i = 0; i < 1000; ++i) {
                 const Bytes f = Frame(0x5A, 0x5A);
                 b.insert(b.end(), f.begin(), f.end());
             }
             return std::vector<Arrival>{{b, 0}};
         },
         texts::Samp2, damaged},
    };
}

TEST_F(ReadLineFaults, AReadOverACleanLineTakesEverySlotWhole) {
    const transfer::TransferOutcome read = ReadAll();
    EXPECT_TRUE(read.Ok()) << Said(read);
    EXPECT_EQ(p.state.Slots[1].Phase1Len, 20000);
    EXPECT_EQ(p.state.Slots[2].Phase1Len, 300);
    EXPECT_EQ(p.state.Slots[3].Phase1Len, 0);
    EXPECT_EQ(p.state.Slots[4].Phase1Len, 10);
    EXPECT_EQ(p.port.BlockRequests(), 79 + 2 + 1);
}

TEST_F(ReadLineFaults, EveryByteOutsideTheAnswersFailsTheSlotAndTheReadStopsThere) {
    // Each case in a program and module of its own.
    for (const LineCase& c : LineCases()) {
        ModuleWithSlots m;
        Program q(m.module);
        const auto reply = q.link.Identify();
        ASSERT_TRUE(reply.has_value());
        q.state.MemorySize = static_cast<std::int32_t>(reply->MemorySize);
        q.state.PageSize = static_cast<std::int32_t>(reply->PageSize);
        int blocks = 0;
        q.port.Line = [&](const Bytes& answer) {
            if (IsBlock(answer)) ++blocks;
            return c.Line(answer, IsBlock(answer) ? blocks : 0);
        };
        q.port.Record = true;
        platform::Control sender("MIUploadall", nullptr, {});
        q.read->MIUploadallClick(sender);

        EXPECT_EQ(q.Report(),
                  "status \"" + c.Status + "\", dialog \"" + std::string(c.Dialog) + "\"")
            << c.Name;
        // Only A1 was asked for; a module that answered wrongly heard the end of the read,
        // a silent one nothing more.
        const Bytes& sent = q.port.Recorded;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 'R'), 1) << c.Name;
        EXPECT_EQ(sent.empty() ? 0 : sent.back(), c.Dialog == texts::Samp2 ? '!' : '*') << c.Name;
        EXPECT_FALSE(q.port.MessageMode()) << c.Name;
        EXPECT_FALSE(q.link.CaptureOn()) << c.Name;
    }
}

}  // namespace

namespace {

TEST_F(ReadLineFaults, AVerifyOverANoisyLineFailsInsteadOfJudging) {
    // The program holds what the module holds (a clean read); then the line misbehaves
    // while the verify reads A1.
    const transfer::TransferOutcome read = ReadAll();
    ASSERT_TRUE(read.Ok()) << Said(read);
    ASSERT_TRUE(p.verify->Verify().AllMatch());
    struct Case {
        const char* Name;
        std::function<std::vector<Arrival>(const Bytes&)> Line;
    };
    int blocks = 0;
    auto around = [&blocks](int at, std::function<std::vector<Arrival>(const Bytes&)> fault) {
        return [&blocks, at, fault](const Bytes& a) {
            if (IsBlock(a) && ++blocks == at) return fault(a);
            return std::vector<Arrival>{{a, 0}};
        };
    };
    const Case cases[] = {
        {"one extra block after block 5, a hand-over later",
         around(5,
                [](const Bytes& a) {
                    return std::vector<Arrival>{{a, 0}, {a, 0}};
                })},
        {"2 stray bytes in block 3's hand-over", around(3,
                                                        [](const Bytes& a) {
                                                            Bytes b = a;
                                                            b.push_back(0x01);
                                                            b.push_back(0x02);
                                                            return std::vector<Arrival>{{b, 0}};
                                                        })},
    };
    for (const Case& c : cases) {
        blocks = 0;
        p.port.Line = c.Line;
        p.dialogs.Shown.clear();
        platform::Control item("MIVerify", nullptr, {});
        p.verify->MIVerifyClick(item);
        EXPECT_EQ(p.verify->Last().Reads.Of(1).Result, transfer::SlotOutcome::Kind::Damaged)
            << c.Name;
        EXPECT_FALSE(p.verify->Last().Completed()) << c.Name;
        ASSERT_EQ(p.dialogs.Shown.size(), 1u) << c.Name;
        EXPECT_EQ(p.dialogs.Shown[0].Text, texts::Samp2) << c.Name;
        EXPECT_EQ(p.status.SimpleText(), "Ověření selhalo: A1 – data vzorku poškozena") << c.Name;
    }
}

TEST(ReadBound, AReadOfAllSlotsFetchesNoMoreThanTheMemoryHolds) {
    // Four slots that each claim 15 of the memory's 16 blocks, all at address 0: each read
    // alone ends as it should, but together they would fetch the memory four times over. The
    // read takes the memory's worth (and a block for each slot after the first, which may
    // end in the next one's first block), then fails the slot it is in and stops.
    sim::ModuleConfig config;
    config.MemorySize = 4096;
    config.PageSize = 256;
    sim::Module module(config);
    std::fill(module.Flash().begin(), module.Flash().end(), 7);
    module.Flash()[3839] = 0;
    for (auto& e : module.Directory())
        e = sim::SlotEntry{0, 3840, 0};
    Program p(module);
    p.state.MemorySize = 4096;
    p.state.PageSize = 256;
    platform::Control sender("MIUploadall", nullptr, {});
    p.read->MIUploadallClick(sender);
    EXPECT_EQ(p.port.BlockRequests(), 16 + 3);
    ASSERT_EQ(p.dialogs.Shown.size(), 1u);
    EXPECT_EQ(p.dialogs.Shown[0].Text, texts::Samp2);
    EXPECT_EQ(p.status.SimpleText(), "Čtení selhalo: A2 – data vzorku poškozena; B1, B2 – nečteno");
    EXPECT_EQ(p.state.Slots[1].Phase1Len, 3839);
}

}  // namespace

namespace {

TEST_F(ReadLineFaults, AReadThatFailedLeavesNothingBehindForTheNextOne) {
    // An extra block fails A1; the next reads, over a clean line, take B1 (empty) and B2
    // (one block) as they are.
    int blocks = 0;
    p.port.Line = [&blocks](const Bytes& a) {
        if (IsBlock(a) && ++blocks == 2) return std::vector<Arrival>{{a, 0}, {a, 0}};
        return std::vector<Arrival>{{a, 0}};
    };
    platform::Control item("POUpload", nullptr, {});
    item.SetTag(1);
    p.read->POUploadClick(item);
    ASSERT_EQ(p.status.SimpleText(), "Čtení selhalo: A1 – data vzorku poškozena");
    p.port.Line = nullptr;
    for (int slot : {3, 4}) {
        const transfer::TransferOutcome read = p.read->ReadSlots({slot}, true);
        EXPECT_TRUE(read.Ok()) << slot << ": " << Said(read);
    }
    EXPECT_EQ(p.state.Slots[4].Phase1Len, 10);
}

}  // namespace
