// The window's words for a transfer's outcome: the status bar's text and the lost line's,
// written out by hand for each kind of ending.
#include <gtest/gtest.h>

#include <string>

#include "transfer/TransferOutcome.h"

namespace {

using transfer::Operation;
using transfer::OutcomeTexts;
using transfer::SlotOutcome;
using transfer::TransferOutcome;
using Kind = SlotOutcome::Kind;

TransferOutcome Outcome(Kind a1, Kind a2, Kind b1, Kind b2) {
    TransferOutcome o;
    const Kind kinds[] = {a1, a2, b1, b2};
    for (int s = 1; s <= 4; ++s)
        o.Of(s).Result = kinds[s - 1];
    return o;
}

TEST(TransferOutcomeTexts, EachEndingHasTheWindowsWords) {
    struct Case {
        const char* what;
        TransferOutcome outcome;
        Operation operation;
        std::string status;
    };
    TransferOutcome crc =
        Outcome(Kind::Whole, Kind::CheckByteWrong, Kind::NotReached, Kind::NotReached);
    crc.Of(2).At = 3;
    // B1 cut, losing data, and B2 emptied with the data it held.
    TransferOutcome cut = Outcome(Kind::Whole, Kind::Whole, Kind::Cut, Kind::Emptied);
    cut.Of(3).Loses = cut.Of(4).Loses = true;
    // A cut that keeps everything the slot held (its end marker only goes), and an emptied
    // slot that held nothing: no loss.
    TransferOutcome cutWhole = Outcome(Kind::Whole, Kind::Cut, Kind::Emptied, Kind::Emptied);
    TransferOutcome unusable;
    unusable.Unusable = true;
    const Case cases[] = {
        {"all whole", Outcome(Kind::Whole, Kind::Whole, Kind::Whole, Kind::Whole), Operation::Write,
         "Ok.     "},
        {"a wrong check byte", crc, Operation::Write, "Zápis selhal: A2 – chyba CRC v bloku 3"},
        {"a time-out",
         Outcome(Kind::TimedOut, Kind::NotReached, Kind::NotReached, Kind::NotReached),
         Operation::Write, "Zápis selhal: A1 – časový limit vypršel"},
        {"memory full", cut, Operation::Write,
         "Zápis selhal: B1 – nevešel se do paměti; B2 – nevešel se do paměti"},
        {"a cut without loss", cutWhole, Operation::Write, "Ok.     "},
        {"no room at all", unusable, Operation::Write, "Zápis selhal: A1 – nevešel se do paměti"},
        // A read names the slots it did not ask for after the failure, but not those the
        // button function leaves out.
        {"a damaged read",
         Outcome(Kind::Damaged, Kind::Skipped, Kind::NotReached, Kind::NotReached), Operation::Read,
         "Čtení selhalo: A1 – data vzorku poškozena; B1, B2 – nečteno"},
        {"a verify's time-out", Outcome(Kind::Whole, Kind::Whole, Kind::TimedOut, Kind::NotReached),
         Operation::Verify, "Ověření selhalo: B1 – časový limit vypršel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutcomeTexts::End(c.outcome, c.operation), c.status) << c.what;
        EXPECT_EQ(c.outcome.Ok(), c.status == "Ok.     ") << c.what;
    }
}

TEST(TransferOutcomeTexts, ALostLineSaysWhereTheTransferWas) {
    TransferOutcome write =
        Outcome(Kind::Whole, Kind::LineLost, Kind::NotReached, Kind::NotReached);
    write.Of(2).Bytes = 120;
    EXPECT_EQ(OutcomeTexts::End(write, Operation::Write),
              "Spojení s Brio+ přerušeno!     A2, zapsáno 120 B");
    EXPECT_TRUE(write.LineLost());
    EXPECT_FALSE(write.Ok());
    // A read names the bytes once a block came; before it, the slot alone.
    TransferOutcome read = Outcome(Kind::Whole, Kind::Whole, Kind::LineLost, Kind::NotReached);
    read.Of(3).Bytes = 512;
    EXPECT_EQ(OutcomeTexts::End(read, Operation::Read), "Spojení s Brio+ přerušeno!     B1, 512 B");
    read.Of(3).Bytes = 0;
    EXPECT_EQ(OutcomeTexts::End(read, Operation::Read), "Spojení s Brio+ přerušeno!     B1");
    EXPECT_EQ(OutcomeTexts::End(read, Operation::Verify), "Spojení s Brio+ přerušeno!     B1");
}

}  // namespace
