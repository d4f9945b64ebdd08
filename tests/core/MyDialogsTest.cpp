/*
 * Checks the Czech dialog and text helpers against a ScriptedDialogs that records each dialog in
 * Shown instead of displaying it: ShowDialog's default caption and button, the fixed text tables,
 * the singular and plural forms of UnsavedQuestion, and the digit grouping of GroupedDigits.
 */
#include <gtest/gtest.h>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "core/Numbers.h"
#include "platform/ScriptedDialogs.h"

using namespace core;
using platform::MsgDlgBtn;
using platform::MsgDlgType;

// Without a caption argument the caption comes from the dialog type, and the default button list
// is a single OK shown as the padded text checked below.
TEST(ShowDialog, CarriesTheCzechCaptionTextAndOkButton) {
    platform::ScriptedDialogs dialogs;
    ShowDialog(dialogs, texts::Modul1, MsgDlgType::Error);
    ShowDialog(dialogs, texts::Mem2, MsgDlgType::Information);
    ShowDialog(dialogs, "x", MsgDlgType::Warning, {MsgDlgBtn::OK, MsgDlgBtn::Cancel}, "Vlastní");
    ASSERT_EQ(dialogs.Shown.size(), 3u);
    // The comparisons are exact, so the trailing blanks of captions and texts are part of what is
    // tested.
    EXPECT_EQ(dialogs.Shown[0].Caption, "Chyba       ");
    EXPECT_EQ(dialogs.Shown[0].Text, "Brio+  nenalezen!          ");
    EXPECT_EQ(dialogs.Shown[0].Buttons, std::vector<std::string>{"   OK   "});
    EXPECT_EQ(dialogs.Shown[1].Caption, "Informace      ");
    EXPECT_EQ(dialogs.Shown[1].Type, MsgDlgType::Information);
    // A caption given wins; only the first button takes the Czech OK text.
    EXPECT_EQ(dialogs.Shown[2].Caption, "Vlastní");
    EXPECT_EQ(dialogs.Shown[2].Buttons, (std::vector<std::string>{"   OK   ", "Cancel"}));
}

TEST(MessageTexts, TablesKeepOrderAndBlanks) {
    EXPECT_EQ(texts::PopupMenu1Items.front().first, "Filt1");
    EXPECT_EQ(texts::PopupMenu1Items.back().first, "N3");
    EXPECT_EQ(texts::Ok1, "Ok.     ");
    EXPECT_EQ(texts::Fehler1, "     I/O chyba:");
    TDlgForm form;
    EXPECT_EQ(form.PopupTypes.TextOf("Fehler1"), "Chyba       ");
    EXPECT_EQ(form.PopupButtons.Item(2).Name(), "OK1");
    EXPECT_EQ(form.PopupButtons.Count(), 11);
}

// One name takes the singular noun, verb and pronoun; two or more take the plural, joined by a
// comma and a space, and the closing question follows the UnsavedLoss value.
TEST(UnsavedQuestion, NamesTheSlotsAndAgreesInNumber) {
    const struct {
        std::vector<std::string_view> names;
        UnsavedLoss loss;
        const char* question;
    } cases[] = {
        {{"A1"},
         UnsavedLoss::ReadFromModule,
         "Vzorek A1 obsahuje změny, které nejsou v modulu. Přesto ho přepsat daty z modulu?"},
        {{"A2", "B1"},
         UnsavedLoss::ReadFromModule,
         "Vzorky A2, B1 obsahují změny, které nejsou v modulu. Přesto je přepsat daty z modulu?"},
        {{"B2"},
         UnsavedLoss::OpenSet,
         "Vzorek B2 obsahuje změny, které nejsou v modulu. Přesto ho nahradit sadou?"},
        {{"A1", "A2", "B2"},
         UnsavedLoss::Quit,
         "Vzorky A1, A2, B2 obsahují změny, které nejsou v modulu. Přesto ukončit?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnsavedQuestion(c.names, c.loss), c.question);
}

TEST(GroupedDigits, ThreeDigitsInAGroup) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {{0, "0"},          {999, "999"},           {1000, "1 000"},
                 {15937, "15 937"}, {1017828, "1 017 828"}, {-4096, "-4 096"}};
    // Groups of three run from the right, split by a space; the sign stays before the first group,
    // so -4096 gives -4 096 and 999 stays whole.
    for (const auto& c : cases)
        EXPECT_EQ(GroupedDigits(c.value), c.text) << c.value;
}
