// Writing, reading back and test playback through the real serial component and the
// virtual module on a pty.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "../link/ModuleRig.h"
#include "files/PhaseSplice.h"
#include "transfer/TransferScope.h"

using namespace std::chrono_literals;
using linklayer::test::ModuleRig;
namespace texts = core::texts;

namespace {

struct TransferEndToEnd : ::testing::Test, ModuleRig {
    std::vector<std::uint8_t> Flash(std::size_t from, std::size_t count) {
        return Runner->WithModule([&](sim::Module& m) {
            return std::vector<std::uint8_t>(
                m.Flash().begin() + static_cast<std::ptrdiff_t>(from),
                m.Flash().begin() + static_cast<std::ptrdiff_t>(from + count));
        });
    }
    sim::SlotEntry Entry(int slot) {
        return Runner->WithModule([&](sim::Module& m) { return m.Directory()[slot - 1]; });
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& box : Dialogs.Shown)
            t.push_back(box.Text);
        return t;
    }
    bool Unlocked() const {
        return Form->MFile->Enabled() && Form->MCOM->Enabled() && Form->AGroup.Enabled() &&
               Form->BGroup.Enabled() && Form->DownLoad.Enabled();
    }
    core::SampleDesc_T& SlotDesc(int slot) { return Form->State().Slots[slot]; }
    core::ByteBuffer& Data(int slot) { return Form->State().SampleData[slot]; }
};

TEST_F(TransferEndToEnd, FourSlotsWrittenAndReadBackByteForByte) {
    Connect();
    LoadSlotsOfEveryKind();
    Load(4, 1, Ramp(300, 9));
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    const std::vector<std::uint8_t> a1Sent = [&] {
        auto v = Ramp(1000, 0);
        for (int i = 0; i < 4; ++i)
            v[static_cast<std::size_t>(256 * i)] = static_cast<std::uint8_t>(10 * (i + 1));
        v.push_back(0);
        return v;
    }();
    std::vector<core::ByteBuffer> written;
    for (int s = 1; s <= 4; ++s)
        written.push_back(Data(s));

    UserClick(Form->DownLoad);
    EXPECT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);
    EXPECT_TRUE(Unlocked());
    // Each slot on a fresh page: 1001, 353, 601 bytes.
    const std::uint16_t starts[] = {0, 16, 32, 48};
    const std::uint32_t lengths[] = {1001, 353, 601, 301};
    const std::uint16_t flags[] = {0x11, 0x13, 0x14, 0x14};
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(Entry(s).StartBlock, starts[s - 1]) << s;
        EXPECT_EQ(Entry(s).Length, lengths[s - 1]) << s;
        EXPECT_EQ(Entry(s).Flags, flags[s - 1]) << s;
        EXPECT_EQ(SlotDesc(s).StartBlock, starts[s - 1]);
        EXPECT_FALSE(SlotDesc(s).Modified);
    }
    EXPECT_EQ(Flash(0, 1001), a1Sent);
    EXPECT_EQ(Flash(4096, 353),
              std::vector<std::uint8_t>(written[1].begin(), written[1].begin() + 353));

    // Empty the window, then read everything back.
    for (int s = 1; s <= 4; ++s)
        UserClick(*Form->Slot[s].Clear);
    Form->A1Servo.SetChecked(true);
    UserClick(*Form->MIUploadall);
    EXPECT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);
    EXPECT_TRUE(Unlocked());
    EXPECT_EQ(std::vector<std::uint8_t>(Data(1).begin(), Data(1).begin() + 1001), a1Sent);
    EXPECT_EQ(Data(1).size(), 1024u + 256u);  // the blocks and one block of zeros
    for (int s = 2; s <= 4; ++s) {
        const auto n = static_cast<std::ptrdiff_t>(lengths[s - 1]);
        EXPECT_EQ(std::vector<std::uint8_t>(Data(s).begin(), Data(s).begin() + n),
                  std::vector<std::uint8_t>(written[static_cast<std::size_t>(s - 1)].begin(),
                                            written[static_cast<std::size_t>(s - 1)].begin() + n))
            << s;
    }
    EXPECT_EQ(SlotDesc(1).Phase1Len, 1000);
    EXPECT_TRUE(SlotDesc(1).Loop);
    EXPECT_EQ(SlotDesc(2).Phase2Len, 200);
    EXPECT_EQ(SlotDesc(2).Phase3Len, 50);
    EXPECT_TRUE(SlotDesc(2).ThreePhase);
    EXPECT_EQ(SlotDesc(2).TotalLen, 353);
    EXPECT_TRUE(SlotDesc(3).Rate8k);
    EXPECT_EQ(SlotDesc(4).Phase1Len, 300);
    EXPECT_EQ(Form->Slot[2].RdGrp->ItemIndex(), 2);
    EXPECT_TRUE(Form->B8kHz.Checked());
    // A1's track and output selector come from the module.
    EXPECT_EQ(Form->State().ServoTrack[2], 30);
    EXPECT_TRUE(Form->A1Schalt.Checked());
}

TEST_F(TransferEndToEnd, EmptySlotsTakeOnePageEach) {
    Connect();
    UserClick(Form->DownLoad);
    EXPECT_TRUE(Dialogs.Shown.empty());
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(Entry(s).StartBlock, 16 * (s - 1));
        EXPECT_EQ(Entry(s).Length, 0u);
    }
}

// 16 KiB with 4096-byte pages: the slots start at 0, 4096, 8192 and 12288 at the least.
sim::RunnerOptions SixteenKiB() {
    sim::RunnerOptions options;
    options.Config.MemorySize = 16384;
    options.Config.PageSize = 4096;
    return options;
}

TEST_F(TransferEndToEnd, ASlotWhoseEndMarkerTakesTheMemorysLastByteIsWrittenWhole) {
    Connect(SixteenKiB());
    // B2 of three phases from 12288: 1000 + 1000 + 2093 values, two separators and the end
    // marker make 4096 bytes, the last on address 16383.
    Form->Slot[4].RdGrp->SetItemIndex(2);
    Load(4, 1, Ramp(1000, 0));
    Load(4, 2, Ramp(1000, 5));
    Load(4, 3, Ramp(2093, 9));
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    const core::ByteBuffer b2 = Data(4);
    UserClick(Form->DownLoad);
    EXPECT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);
    EXPECT_EQ(Entry(4).StartBlock, 48);
    EXPECT_EQ(Entry(4).Length, 4096u);
    EXPECT_EQ(Entry(4).Flags, 0x03);  // loop, three phases
    EXPECT_EQ(Flash(12288, 4096), std::vector<std::uint8_t>(b2.begin(), b2.begin() + 4096));
    EXPECT_EQ(SlotDesc(4).Phase3Len, 2093);
    EXPECT_TRUE(Form->VerifyRoutines().Verify().AllMatch());
}

TEST_F(TransferEndToEnd, AWriteThatFillsTheMemoryLeavesNoStaleHeaders) {
    Connect(SixteenKiB());
    Load(3, 1, Ramp(500, 0));
    Load(4, 1, Ramp(500, 1));
    UserClick(Form->DownLoad);
    ASSERT_EQ(Entry(3).Length, 501u);
    for (int s : {3, 4})
        UserClick(*Form->Slot[s].Clear);
    // A1 may take what leaves A2, B1 and B2 a page each: 4094 values and the end marker
    // fill the first page but one byte, so A2 still starts at 4096.
    EXPECT_EQ(files::RoomForLoad(Form->State(), 1, 1), 4094);
    Load(1, 1, Ramp(4094, 0));
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    UserClick(Form->DownLoad);
    EXPECT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);
    EXPECT_EQ(Entry(1).Length, 4095u);
    for (int s = 2; s <= 4; ++s) {
        EXPECT_EQ(Entry(s).StartBlock, 16 * (s - 1)) << s;
        EXPECT_EQ(Entry(s).Length, 0u) << s;
        EXPECT_EQ(Flash(static_cast<std::size_t>(4096 * (s - 1)), 1), std::vector<std::uint8_t>{0})
            << s;
    }
    EXPECT_TRUE(Form->VerifyRoutines().Verify().AllMatch());
    // One value more does not fit and is refused at the load, before any byte is sent.
    Load(1, 1, Ramp(4095, 0));
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(SlotDesc(1).Phase1Len, 4094);
}

TEST_F(TransferEndToEnd, MemoryFullCutsTheSlotAndEmptiesTheLaterOnes) {
    // The slots were made for a larger module than the one connected now.
    StartSmallModuleAndWindow();
    Load(1, 1, Ramp(6000, 0));
    Load(2, 1, Ramp(3000, 0));
    Load(3, 1, Ramp(100, 0));
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    UserClick(*PortItem("COM1"));
    ASSERT_EQ(Form->State().MemorySize, 8192);
    UserClick(Form->DownLoad);
    // Flash1 alone: no memory warning for the moment before the later slots are emptied.
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(texts::Flash1)});
    // The last word names every slot that did not reach the module whole.
    EXPECT_EQ(Form->Status.SimpleText(),
              "Zápis selhal: A2 – nevešel se do paměti; B1 – nevešel se do paměti");
    // A2 starts at 6144 and keeps what leaves B1 and B2 a page each: 1534 bytes and its
    // end marker end at 7678, B1 starts at 7680 and B2 at 7936.
    EXPECT_EQ(Entry(2).StartBlock, 24);
    EXPECT_EQ(Entry(2).Length, 1535u);  // what it now holds, end marker included
    EXPECT_EQ(SlotDesc(2).Phase1Len, 1534);
    EXPECT_EQ(SlotDesc(2).TotalLen, 1535);
    EXPECT_EQ(Data(2)[1534], 0);
    EXPECT_EQ(Flash(6144 + 1534, 1), std::vector<std::uint8_t>{0});
    EXPECT_EQ(SlotDesc(3).Phase1Len, 0);  // emptied, as the module holds it
    // The emptied slots' headers say so, inside the memory, each with its end marker.
    for (int s : {3, 4}) {
        EXPECT_EQ(Entry(s).StartBlock, s == 3 ? 30 : 31) << s;
        EXPECT_EQ(Entry(s).Length, 0u) << s;
        EXPECT_EQ(Flash(static_cast<std::size_t>(Entry(s).StartBlock) * 256, 1),
                  std::vector<std::uint8_t>{0})
            << s;
    }
    EXPECT_TRUE(Unlocked());
}

TEST_F(TransferEndToEnd, TheCutSlotKeepsItsChannelRateAndButtonFunction) {
    // Emptying the channel's other slot used to put the channel back to 16 kHz: the window
    // then showed the cut slot at 16 kHz while the module held it at 8 kHz.
    for (const bool secondSlotLoaded : {true, false}) {
        ModuleRig rig;
        rig.StartSmallModuleAndWindow();
        rig.Form->B8kHz.SetChecked(true);
        rig.Load(1, 1, Ramp(5000, 0));
        rig.Load(3, 1, Ramp(5000, 0));
        if (secondSlotLoaded) rig.Load(4, 1, Ramp(100, 0));
        ASSERT_TRUE(rig.Dialogs.Shown.empty());
        rig.UserClick(*rig.PortItem("COM1"));
        rig.UserClick(rig.Form->DownLoad);
        const sim::SlotEntry b1 =
            rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[2]; });
        EXPECT_EQ(b1.Flags & 0x04, 0x04) << secondSlotLoaded;  // 8 kHz in the module
        EXPECT_TRUE(rig.Form->State().Slots[3].Rate8k) << secondSlotLoaded;
        EXPECT_TRUE(rig.Form->B8kHz.Checked()) << secondSlotLoaded;
        EXPECT_EQ(rig.Form->State().Slots[3].TotalLen, static_cast<std::int32_t>(b1.Length));
        EXPECT_EQ(rig.Form->Status.SimpleText(),
                  secondSlotLoaded ? "Zápis selhal: B1 – nevešel se do paměti; B2 – nevešel se "
                                     "do paměti"
                                   : "Zápis selhal: B1 – nevešel se do paměti")
            << secondSlotLoaded;
        // A second write places the cut slot whole where it is and changes nothing in the
        // module's header.
        rig.UserClick(rig.Form->DownLoad);
        EXPECT_EQ(rig.Form->Status.SimpleText(), texts::Ok1) << secondSlotLoaded;
        EXPECT_EQ(rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[2]; }), b1)
            << secondSlotLoaded;
    }
}

TEST_F(TransferEndToEnd, FailuresOfAWriteAreReportedAndEndIt) {
    struct Case {
        const char* what;
        sim::FaultOptions faults;
        std::string_view message;
        std::string status;
    };
    sim::FaultOptions crc;
    crc.WrongCheckAtBlock = 2;
    sim::FaultOptions header;
    header.SilentFromCommand = 2;  // identify answered, the first write header not
    for (const Case& c :
         {Case{"check byte", crc, texts::CRC1, "Zápis selhal: A1 – chyba CRC v bloku 2"},
          Case{"header", header, texts::Zeit2, "Zápis selhal: A1 – časový limit vypršel"}}) {
        ModuleRig rig;
        rig.Connect();
        rig.Runner->WithModule([&](sim::Module& m) { m.SetFaults(c.faults); });
        rig.Load(1, 1, Ramp(700, 0));
        rig.UserClick(rig.Form->DownLoad);
        ASSERT_EQ(rig.Dialogs.Shown.size(), 1u) << c.what;
        EXPECT_EQ(rig.Dialogs.Shown[0].Text, c.message) << c.what;
        EXPECT_EQ(rig.Form->Status.SimpleText(), c.status) << c.what;
        EXPECT_TRUE(rig.Form->State().Slots[1].Modified) << c.what;
        EXPECT_TRUE(rig.Form->DownLoad.Enabled()) << c.what;
    }
}

TEST_F(TransferEndToEnd, AWriteThatFailsInsideASlotEndsItUnderAHeaderOfWhatTheModuleHolds) {
    // A1 loops at 8 kHz with the switch output; its write fails after `sent` data bytes.
    // The module must not be left inside the slot, or the next write's bytes would be
    // more of A1 and the write would end in a time-out.
    struct Case {
        const char* what;
        int wrongCheckAtBlock;
        long loseDataByte;  // 1-based, of A1's data
        std::int64_t sent;
    };
    for (const Case& c : {Case{"CRC in block 1", 1, 0, 256}, Case{"CRC in block 2", 2, 0, 512},
                          Case{"time-out: a data byte lost", 0, 100, 256}}) {
        ModuleRig rig;
        rig.Connect();
        rig.Form->Slot[1].RdGrp->SetItemIndex(1);
        rig.Form->A8kHz.SetChecked(true);
        rig.Form->A1Schalt.SetChecked(true);
        rig.Load(1, 1, Ramp(700, 0));
        const long already =
            rig.Runner->WithModule([](sim::Module& m) { return m.BytesReceived(); });
        sim::FaultOptions faults;
        faults.WrongCheckAtBlock = c.wrongCheckAtBlock;
        if (c.loseDataByte > 0) faults.LoseByte = already + 10 + c.loseDataByte;
        rig.Runner->WithModule([&](sim::Module& m) { m.SetFaults(faults); });
        rig.UserClick(rig.Form->DownLoad);
        ASSERT_EQ(rig.Dialogs.Shown.size(), 1u) << c.what;
        const auto entry = rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[0]; });
        // The truncating header: A1's start, the data bytes sent, loop (1) + 8 kHz (4).
        EXPECT_EQ(entry, (sim::SlotEntry{0, static_cast<std::uint32_t>(c.sent), 0x05})) << c.what;
        EXPECT_TRUE(rig.Form->State().Slots[1].Modified) << c.what;

        // The module is idle: the next write, without a new connect, goes through.
        rig.Runner->WithModule([](sim::Module& m) { m.SetFaults({}); });
        rig.Dialogs.Shown.clear();
        rig.UserClick(rig.Form->DownLoad);
        EXPECT_TRUE(rig.Dialogs.Shown.empty()) << c.what << ": " << rig.Dialogs.Shown[0].Text;
        EXPECT_EQ(rig.Form->Status.SimpleText(), texts::Ok1) << c.what;
        EXPECT_EQ(rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[0].Length; }),
                  701u)
            << c.what;
    }
}

TEST_F(TransferEndToEnd, AnEndMarkerAtThe256thByteGetsCheckAndReplyInOneBatch) {
    Connect();
    Load(1, 1, Ramp(255, 0));  // 255 data bytes and the end marker: 256 bytes
    UserClick(Form->DownLoad);
    EXPECT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(Entry(1).Length, 256u);
    EXPECT_FALSE(SlotDesc(1).Modified);
    EXPECT_EQ(Entry(2).StartBlock, 16);
}

TEST_F(TransferEndToEnd, AnEndMarkerSentOnItsOwnAsThe256thByteWaitsForCheckAndReply) {
    // A2 keeps the 255 bytes of its phase 1 when it is switched from three phases to none:
    // its separate end marker is the module's 256th byte of the slot, answered with the
    // check byte and then the acknowledgement, together or a little apart. Taking the check
    // byte for the acknowledgement used to make the acknowledgement look like B1's header
    // reply: a false "Chyba CRC!" with B1 and B2 unwritten.
    for (const int ackDelayMs : {0, 5, 40}) {
        ModuleRig rig;
        sim::RunnerOptions options;
        options.Config.Faults.AckDelayMs = ackDelayMs;
        rig.Connect(options);
        rig.Form->Slot[2].RdGrp->SetItemIndex(2);
        rig.Load(2, 1, Ramp(255, 0));
        rig.Load(2, 2, Ramp(10, 0));
        rig.Load(2, 3, Ramp(10, 0));
        rig.Form->Slot[2].RdGrp->SetItemIndex(0);
        rig.Load(3, 1, Ramp(600, 0));
        rig.Load(4, 1, Ramp(300, 0));
        ASSERT_TRUE(rig.Dialogs.Shown.empty());
        rig.UserClick(rig.Form->DownLoad);
        EXPECT_TRUE(rig.Dialogs.Shown.empty())
            << ackDelayMs << ": " << rig.Dialogs.Shown.front().Text;
        EXPECT_EQ(rig.Form->Status.SimpleText(), texts::Ok1) << ackDelayMs;
        const auto entries = rig.Runner->WithModule([](sim::Module& m) { return m.Directory(); });
        EXPECT_EQ(entries[2].Length, 601u) << ackDelayMs;
        EXPECT_EQ(entries[3].Length, 301u) << ackDelayMs;
        for (int s = 1; s <= 4; ++s)
            EXPECT_FALSE(rig.Form->State().Slots[s].Modified) << ackDelayMs << " slot " << s;
    }
}

TEST_F(TransferEndToEnd, AFloodOfBlocksFailsTheSlotAtItsSecondBlockAndEndsTheRead) {
    // A module that answers every block request with four blocks, none the last: the
    // second block of an answer is one too many. Reading all slots fails A1 with Samp2,
    // ends its read with '!' and asks for no later slot.
    sim::RunnerOptions options;
    options.Config.MemorySize = 65536;
    options.Config.PageSize = 256;
    options.Config.Faults.FloodBlocks = 4;
    Connect(options);
    Runner->WithModule([](sim::Module& m) { m.Directory()[0] = sim::SlotEntry{0, 0xFFFFFF, 0}; });
    const std::size_t before = Runner->Received().size();
    UserClick(*Form->MIUploadall);
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(texts::Samp2)});
    EXPECT_EQ(Form->Status.SimpleText(),
              "Čtení selhalo: A1 – data vzorku poškozena; A2, B1, B2 – nečteno");
    EXPECT_LE(Data(1).size(), 3u * 256u);
    EXPECT_TRUE(Unlocked());
    Runner->WaitForReceived(before + 4, 300ms);
    const auto all = Runner->Received();
    const std::vector<std::uint8_t> r(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(r.back(), 0x21);
    EXPECT_EQ(std::count(r.begin(), r.end(), 'R'), 1);
    // The first answer's second block may come after the next request went out.
    EXPECT_LE(std::count(r.begin(), r.end(), 0x2A), 2);
}

TEST_F(TransferEndToEnd, ShortSlotsAreReadBackWhole) {
    // Slots of 255 bytes or less, end marker and separators counted, used to be skipped:
    // "Nahrát vše" left them empty and said "Ok.     ".
    Connect();
    Load(1, 1, Ramp(1, 0));  // one sample: 2 bytes with the end marker
    Form->Slot[2].RdGrp->SetItemIndex(2);
    Load(2, 1, Ramp(10, 7));  // three phases: 10 + 20 + 5 and three markers, 38 bytes
    Load(2, 2, Ramp(20, 50));
    Load(2, 3, Ramp(5, 90));
    Load(3, 1, Ramp(253, 3));  // 254 bytes: the longest slot that was skipped
    // B2 stays empty: its header has length 0.
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    UserClick(Form->DownLoad);
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    const std::uint32_t lengths[] = {2, 38, 254, 0};
    for (int s = 1; s <= 4; ++s)
        ASSERT_EQ(Entry(s).Length, lengths[s - 1]) << s;
    // What the module holds of each slot, its end marker included.
    std::vector<std::vector<std::uint8_t>> held;
    for (int s = 1; s <= 3; ++s)
        held.push_back(Flash(std::size_t{Entry(s).StartBlock} * 256, lengths[s - 1]));
    ASSERT_EQ(held[0], (std::vector<std::uint8_t>{127, 0}));  // A1's sample byte carries the servo

    for (int s = 1; s <= 4; ++s)
        UserClick(*Form->Slot[s].Clear);
    const std::size_t mark = Runner->Received().size();
    UserClick(*Form->MIUploadall);
    EXPECT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);
    for (int s = 1; s <= 3; ++s) {
        ASSERT_GE(Data(s).size(), lengths[s - 1]) << s;
        EXPECT_EQ(std::vector<std::uint8_t>(Data(s).begin(), Data(s).begin() + lengths[s - 1]),
                  held[static_cast<std::size_t>(s - 1)])
            << s;
        EXPECT_EQ(SlotDesc(s).TotalLen, static_cast<std::int32_t>(lengths[s - 1])) << s;
    }
    EXPECT_EQ(SlotDesc(1).Phase1Len, 1);
    EXPECT_EQ(std::make_tuple(SlotDesc(2).Phase1Len, SlotDesc(2).Phase2Len, SlotDesc(2).Phase3Len),
              std::make_tuple(10, 20, 5));
    EXPECT_TRUE(SlotDesc(2).ThreePhase);
    EXPECT_EQ(SlotDesc(3).Phase1Len, 253);
    EXPECT_EQ(Form->State().ServoTrack[0], 127);
    // The empty B2 is asked for its header only: '!' at once, no block.
    EXPECT_EQ(SlotDesc(4).Phase1Len, 0);
    Runner->WaitForReceived(Runner->Received().size() + 1, 300ms);
    const auto r = Runner->Received();
    ASSERT_GE(r.size(), mark + 3);
    EXPECT_EQ(std::vector<std::uint8_t>(r.end() - 3, r.end()),
              (std::vector<std::uint8_t>{'R', 3, 0x21}));
    // The window now holds what the module does.
    EXPECT_TRUE(Form->VerifyRoutines().Verify().AllMatch());
}

TEST_F(TransferEndToEnd, EveryBlockOfAnA1LongerThanTheStartUpTrackCarriesAServoValue) {
    // A module of 2 MiB and an A1 of 4200 blocks and a bit: the track the window starts with
    // has 4096 entries, and the blocks past them used to carry sample bytes.
    sim::RunnerOptions options;
    options.Config.MemorySize = 2 * 1024 * 1024;
    options.Config.PageSize = 4096;
    Connect(options);
    constexpr std::size_t Blocks = 4200;
    Load(1, 1, Ramp(Blocks * 256 + 100, 0));
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    core::ByteBuffer& track = Form->State().ServoTrack;
    ASSERT_EQ(track.size(), 4096u);
    for (std::size_t i = 0; i < track.size(); ++i)
        track[i] = static_cast<std::uint8_t>(2 + i % 250);
    const std::uint8_t last = 2 + 4095 % 250;
    UserClick(Form->DownLoad);
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    auto servoBytes = [&] {
        const std::vector<std::uint8_t> flash = Flash(0, 256 * Blocks + 1);
        std::vector<std::uint8_t> v;
        for (std::size_t k = 0; k <= Blocks; ++k)
            v.push_back(flash[256 * k]);
        return v;
    };
    std::vector<std::uint8_t> expected;
    for (std::size_t k = 0; k <= Blocks; ++k)
        expected.push_back(k < 4096 ? static_cast<std::uint8_t>(2 + k % 250) : last);
    EXPECT_EQ(servoBytes(), expected);

    // Read back, every block keeps its value: the track grows to A1's blocks.
    Runner->WithModule([](sim::Module& m) { m.Flash()[256 * 4150] = 33; });
    expected[4150] = 33;
    UserClick(*Form->Slot[1].Upload);
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    ASSERT_GE(track.size(), Blocks + 1);
    EXPECT_EQ(std::vector<std::uint8_t>(track.begin(), track.begin() + Blocks + 1), expected);
    // And written again, the module holds the same.
    UserClick(Form->DownLoad);
    ASSERT_TRUE(Dialogs.Shown.empty()) << Texts()[0];
    EXPECT_EQ(servoBytes(), expected);
}

TEST_F(TransferEndToEnd, ADamagedReadIsReportedAndEndedWithTheBlocksThatCame) {
    Connect();
    Load(3, 1, Ramp(600, 0));
    UserClick(Form->DownLoad);
    ASSERT_TRUE(Dialogs.Shown.empty());

    Runner->WithModule([](sim::Module& m) {
        sim::FaultOptions f;
        f.DamagedReadBack = true;
        m.SetFaults(f);
    });
    UserClick(*Form->Slot[3].Upload);
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(texts::Samp2)});
    // Three blocks came (3 × 256 > 601 with more announced): their phases are what it shows.
    EXPECT_EQ(SlotDesc(3).Phase1Len, 600);
    EXPECT_TRUE(Unlocked());
    // The read was ended with '!'.
    const std::size_t count = Runner->Received().size();
    Runner->WaitForReceived(count + 1, 300ms);
    EXPECT_EQ(Runner->Received().back(), 0x21);
}

TEST_F(TransferEndToEnd, AModuleAnnouncingMoreThanItsMemoryIsReadOnlyIntoTheBuffer) {
    sim::RunnerOptions options;
    options.Config.MemorySize = 4096;
    options.Config.PageSize = 256;
    options.Config.Faults.DamagedReadBack = true;
    Connect(options);
    Runner->WithModule([](sim::Module& m) {
        m.Directory()[0] = sim::SlotEntry{0, 0xFFFFFF, 0};
        std::fill(m.Flash().begin(), m.Flash().end(), 7);
    });
    UserClick(*Form->Slot[1].Upload);
    // Then the memory warning: the slot holds the whole memory and its end marker.
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts()[0], texts::Samp2);
    // The whole memory, then the block of zeros every read ends with.
    EXPECT_EQ(Data(1).size(), 4096u + 256u);
    EXPECT_EQ(SlotDesc(1).Phase1Len, 4096);

    // A separator early on: phase 2 runs to the end of the bytes, and the slot's length
    // still stays within its buffer.
    Runner->WithModule([](sim::Module& m) { m.Flash()[10] = 0xFF; });
    Dialogs.ChoiceAnswers.push_back(0);  // the damaged read left the slot changed
    UserClick(*Form->Slot[1].Upload);
    EXPECT_EQ(SlotDesc(1).Phase1Len, 10);
    EXPECT_GT(SlotDesc(1).Phase2Len, 4000);
    EXPECT_LE(SlotDesc(1).TotalLen, static_cast<std::int32_t>(Data(1).size()));
    EXPECT_TRUE(Unlocked());
}

TEST_F(TransferEndToEnd, ReadingAllSkipsTheSecondSlotOfAChannelWithTheButtonFunction) {
    Connect();
    Form->AMomentary.SetChecked(true);
    UserClick(Form->DownLoad);
    ASSERT_TRUE(Dialogs.Shown.empty());
    const std::size_t before = Runner->Received().size();
    Form->AMomentary.SetChecked(false);
    UserClick(*Form->MIUploadall);
    const auto received = Runner->Received();
    const std::vector<std::uint8_t> reads(received.begin() + static_cast<std::ptrdiff_t>(before),
                                          received.end());
    auto asked = [&](std::uint8_t index) {
        for (std::size_t i = 0; i + 1 < reads.size(); ++i)
            if (reads[i] == 'R' && reads[i + 1] == index) return true;
        return false;
    };
    EXPECT_TRUE(asked(0));
    EXPECT_FALSE(asked(1));  // A2: the module says channel A has the button function
    EXPECT_TRUE(asked(2));
    EXPECT_TRUE(asked(3));
    EXPECT_TRUE(Form->AMomentary.Checked());

    // The channel button reads A2 all the same.
    const std::size_t before2 = Runner->Received().size();
    UserClick(Form->AUpload);
    const auto again = Runner->Received();
    EXPECT_EQ(std::count(again.begin() + static_cast<std::ptrdiff_t>(before2), again.end(), 'R'),
              2);
    EXPECT_TRUE(Form->AUpload.Enabled());
}

TEST_F(TransferEndToEnd, TestButtonsHeldAndToggled) {
    Connect();
    auto sentSince = [&](std::size_t from) {
        const auto r = Runner->Received();
        return std::vector<std::uint8_t>(r.begin() + static_cast<std::ptrdiff_t>(from), r.end());
    };
    platform::Button& a1 = *Form->Slot[1].Test;
    std::size_t mark = Runner->Received().size();
    platform::Dispatch([&] { a1.MouseDown(platform::MouseButton::Left, 0, 1, 1); });
    platform::Dispatch([&] { a1.MouseUp(platform::MouseButton::Left, 0, 1, 1); });
    EXPECT_EQ(sentSince(mark), (std::vector<std::uint8_t>{0x31, 0x21}));
    EXPECT_EQ(a1.Caption(), texts::Test1);

    // B1 loops: toggle play, B2 disabled in between; releases send nothing.
    Form->Slot[3].RdGrp->SetItemIndex(1);
    platform::Button& b1 = *Form->Slot[3].Test;
    mark = Runner->Received().size();
    platform::Dispatch([&] { b1.MouseDown(platform::MouseButton::Left, 0, 1, 1); });
    platform::Dispatch([&] { b1.MouseUp(platform::MouseButton::Left, 0, 1, 1); });
    EXPECT_EQ(b1.Caption(), texts::Stop1);
    EXPECT_FALSE(Form->Slot[4].Test->Enabled());
    // A right press does nothing.
    platform::Dispatch([&] { b1.MouseDown(platform::MouseButton::Right, 0, 1, 1); });
    platform::Dispatch([&] { b1.MouseDown(platform::MouseButton::Left, 0, 1, 1); });
    EXPECT_EQ(sentSince(mark), (std::vector<std::uint8_t>{0x33, 0xA7}));
    EXPECT_EQ(b1.Caption(), texts::Test1);
    EXPECT_TRUE(Form->Slot[4].Test->Enabled());

    // A transfer first stops a toggle play that runs, even after its mode changed.
    platform::Dispatch([&] { b1.MouseDown(platform::MouseButton::Left, 0, 1, 1); });
    Form->Slot[3].RdGrp->SetItemIndex(0);
    mark = Runner->Received().size();
    UserClick(*Form->Slot[4].Upload);
    const auto sent = sentSince(mark);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], 0xA7);
    EXPECT_EQ(sent[1], 'R');
    EXPECT_EQ(b1.Caption(), texts::Test1);
}

TEST_F(TransferEndToEnd, ClosingDuringAWriteAsksFirst) {
    for (const int answer : {1, 0}) {  // "Ne", then "Ano"
        ModuleRig rig;
        rig.Connect();
        bool closedCalled = false;
        // As the program does: a closed window ends the event loop.
        rig.Form->OnClosed = [&] {
            closedCalled = true;
            rig.App.Terminate();
        };
        rig.Dialogs.ChoiceAnswers.push_back(answer);
        // The close comes as an event while the write waits for the module.
        rig.App.Post([&] { rig.Form->Close(); });
        rig.UserClick(rig.Form->DownLoad);
        ASSERT_EQ(rig.Dialogs.Shown.size(), 1u) << answer;
        EXPECT_EQ(rig.Dialogs.Shown[0].Text, ui::CloseDuringWriteText);
        EXPECT_EQ(rig.Dialogs.Shown[0].Buttons.size(), 2u);
        if (answer == 1) {
            // The write went on to its end and the window stays.
            EXPECT_FALSE(rig.Form->Closed());
            EXPECT_FALSE(closedCalled);
            EXPECT_EQ(rig.Form->Status.SimpleText(), texts::Ok1);
            EXPECT_EQ(
                rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[3].StartBlock; }),
                48);
        } else {
            EXPECT_TRUE(rig.Form->Closed());
            EXPECT_TRUE(closedCalled);
            // The write ended there: B2 was never written.
            EXPECT_EQ(
                rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[3].StartBlock; }),
                0);
        }
    }
}

TEST_F(TransferEndToEnd, AHangUpDuringAWriteOrAReadLeavesTheWindowUsable) {
    for (const bool write : {true, false}) {
        ModuleRig rig;
        rig.Connect();
        rig.Load(1, 1, Ramp(3000, 0));
        if (!write) {
            rig.UserClick(rig.Form->DownLoad);
            ASSERT_TRUE(rig.Dialogs.Shown.empty());
        }
        const long already =
            rig.Runner->WithModule([](sim::Module& m) { return m.BytesReceived(); });
        rig.Runner->WithModule([&](sim::Module& m) {
            sim::FaultOptions f;
            f.HangUpAfterBytes = already + (write ? 1500 : 4);
            m.SetFaults(f);
        });
        if (write)
            rig.UserClick(rig.Form->DownLoad);
        else
            rig.UserClick(*rig.Form->MIUploadall);
        // Where the transfer was: the slot, and for a write the bytes it had sent.
        const std::string status = rig.Form->Status.SimpleText();
        const std::string where =
            std::string(transfer::PortLostText) + (write ? "A1, zapsáno " : "A1");
        EXPECT_EQ(status.substr(0, where.size()), where) << status;
        if (write) {
            EXPECT_GT(std::stoi(status.substr(where.size())), 1000) << status;
        }
        EXPECT_TRUE(rig.Dialogs.Shown.empty()) << write;
        EXPECT_TRUE(rig.Form->MFile->Enabled() && rig.Form->DownLoad.Enabled() &&
                    rig.Form->AGroup.Enabled())
            << write;
        EXPECT_EQ(rig.App.GetCursor(), platform::Cursor::Default);
        EXPECT_EQ(rig.Form->Serial1->RxEventMode(), serial::rxNormal);
        EXPECT_FALSE(rig.Form->Link().CaptureOn());
        ASSERT_TRUE(rig.Runner->WaitForLines(2, 5000ms));
        rig.UserClick(*rig.Form->Neusuchen1);
        rig.UserClick(*rig.PortItem("COM1"));
        EXPECT_EQ(rig.Form->Status.SimpleText(), texts::Modul2) << write;
    }
}

TEST_F(TransferEndToEnd, TheLastByteOfAReadReachesTheModuleWhenThePortClosesAtOnce) {
    // The command line closes the port right after the '!' that ends its last read; the
    // close used to throw away output the module had not taken yet (about every other run).
    Connect();
    for (int round = 0; round < 20; ++round) {
        const std::size_t before = Runner->Received().size();
        UserClick(*Form->Slot[4].Upload);  // an empty slot: 'R', 3, then '!' at once
        Form->Serial1->SetActive(false);
        // A byte thrown away never comes; one that comes late (a loaded machine, the
        // sanitizers) is waited for, up to 3 s. Mostly it has come already. (The last
        // round's '!' is before `before`.)
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        auto r = Runner->Received();
        const auto ended = [&] { return r.size() > before && r.back() == 0x21; };
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            Runner->WaitForReceived(r.size() + 1, 50ms);
            r = Runner->Received();
        }
        ASSERT_GT(r.size(), before) << "round " << round;
        ASSERT_EQ(r.back(), 0x21) << "round " << round;
        Form->Serial1->SetActive(true);
    }
}

TEST_F(TransferEndToEnd, ReadingOverOrQuittingWithUnsavedSoundsAsksFirst) {
    Connect();
    Load(1, 1, Ramp(600, 0));
    const core::ByteBuffer loaded = Data(1);
    const std::size_t sentBefore = Runner->Received().size();

    // A read into A1, which holds a sound that is nowhere else: asked, and "Ne" keeps it.
    Dialogs.ChoiceAnswers.push_back(1);
    UserClick(*Form->Slot[1].Upload);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Caption, "Potvrzení      ");
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Vzorek A1 obsahuje změny, které nejsou v modulu. Přesto ho přepsat daty z modulu?");
    EXPECT_EQ(Dialogs.Shown[0].Buttons, (std::vector<std::string>{"  Ano   ", "   Ne     "}));
    EXPECT_EQ(Data(1), loaded);
    EXPECT_EQ(Runner->Received().size(), sentBefore);  // nothing asked of the module

    // Reading all names every such slot; "Ano" reads.
    Load(3, 1, Ramp(300, 0));
    Dialogs.Shown.clear();
    Dialogs.ChoiceAnswers.push_back(0);
    UserClick(*Form->MIUploadall);
    ASSERT_FALSE(Dialogs.Shown.empty());
    EXPECT_NE(Dialogs.Shown[0].Text.find("Vzorky A1, B1 obsahují"), std::string::npos)
        << Dialogs.Shown[0].Text;
    EXPECT_EQ(SlotDesc(1).Phase1Len, 0);  // the module's empty slot
    EXPECT_EQ(Form->Status.SimpleText(), texts::Ok1);

    // Written slots are in the module: a read asks nothing.
    Load(1, 1, Ramp(600, 0));
    UserClick(Form->DownLoad);
    Dialogs.Shown.clear();
    UserClick(*Form->Slot[1].Upload);
    EXPECT_TRUE(Dialogs.Shown.empty());

    // Quitting with a sound that is nowhere else asks too; "Ne" keeps the window.
    Load(2, 1, Ramp(100, 0));
    bool closed = false;
    Form->OnClosed = [&closed] { closed = true; };
    Dialogs.Shown.clear();
    Dialogs.ChoiceAnswers.push_back(1);
    Form->Close();
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Vzorek A2 obsahuje změny, které nejsou v modulu. Přesto ukončit?");
    EXPECT_FALSE(closed);
    Dialogs.ChoiceAnswers.push_back(0);
    Form->Close();
    EXPECT_TRUE(closed);
}

}  // namespace

namespace {

TEST(TransferEndToEndFresh, AReadIntoAFreshWindowKeepsTheChannelsRateAndButtonFunction) {
    // Showing a read slot set the mode groups first; their handlers took the channel's rate
    // and button controls, still at a fresh window's 16 kHz and off, into the slot before
    // its own flags were shown. This module's B1 (looping, 8 kHz, button function, cut at
    // the memory's end) came back at 16 kHz without the button function.
    ModuleRig rig;
    rig.StartSmallModuleAndWindow();
    rig.LoadSlotsOfEveryKind();
    rig.Form->BMomentary.SetChecked(true);
    rig.Load(3, 1, ModuleRig::Ramp(7000, 3));
    rig.UserClick(*rig.PortItem("COM1"));
    rig.UserClick(rig.Form->DownLoad);
    // Loop, 8 kHz, button function, and the switch output that every header carries.
    ASSERT_EQ(rig.Runner->WithModule([](sim::Module& m) { return m.Directory()[2].Flags; }), 0x1D);
    rig.Form.reset();

    rig.StartWindow();
    rig.UserClick(*rig.PortItem("COM1"));
    rig.UserClick(*rig.Form->MIUploadall);
    const core::SampleDesc_T& b1 = rig.Form->State().Slots[3];
    EXPECT_TRUE(b1.Loop);
    EXPECT_TRUE(b1.Rate8k);
    EXPECT_TRUE(b1.Momentary);
    EXPECT_EQ(rig.Form->Slot[3].RdGrp->ItemIndex(), 1);
    EXPECT_TRUE(rig.Form->B8kHz.Checked());
    EXPECT_TRUE(rig.Form->BMomentary.Checked());
}

}  // namespace
