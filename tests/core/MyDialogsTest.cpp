#include <gtest/gtest.h>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "platform/ScriptedDialogs.h"

using namespace core;
using platform::MsgDlgBtn;
using platform::MsgDlgType;

TEST(ShowDialog, CarriesTheCzechCaptionTextAndOkButton) {
    platform::ScriptedDialogs dialogs;
    ShowDialog(dialogs, texts::Modul1, MsgDlgType::Error);
    ShowDialog(dialogs, texts::Mem2, MsgDlgType::Information);
    ShowDialog(dialogs, "x", MsgDlgType::Warning, {MsgDlgBtn::OK, MsgDlgBtn::Cancel}, "Vlastní");
    ASSERT_EQ(dialogs.Shown.size(), 3u);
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
