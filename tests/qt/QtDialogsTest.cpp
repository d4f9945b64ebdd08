// The Qt dialogs show the program's texts exactly: caption, message and button texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "QtTestApp.h"
#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "qt/QtDialogs.h"

namespace {

struct Shown {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Shows a box through show(), reads it while it is open, then closes it with its button.
template <typename ShowFn>
Shown ReadMessageBox(ShowFn show) {
    Shown seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        box->buttons().front()->click();
    });
    show();
    return seen;
}

TEST(QtDialogs, ShowDialogCarriesTheCzechCaptionTextAndOkText) {
    qttest::App();
    qt::QtDialogs dialogs;
    struct Case {
        std::string msg;
        platform::MsgDlgType type;
        const char* caption;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"Brio+  nenalezen!          ", platform::MsgDlgType::Error, "Chyba       ",
         QMessageBox::Critical},
        {"Paměť vyčerpána!                  ", platform::MsgDlgType::Information, "Informace      ",
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        const Shown seen = ReadMessageBox([&] { core::ShowDialog(dialogs, c.msg, c.type); });
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen.text, QString::fromStdString(c.msg));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("   OK   ")});
    }
}

TEST(QtDialogs, PlatformBoxesKeepThePlatformCaptionAndSplitLinesAtCarriageReturns) {
    qttest::App();
    qt::QtDialogs dialogs;
    const struct {
        std::string text;
        platform::MsgDlgType type;
        QString caption;
        QString shown;
    } cases[] = {
        {std::string(core::texts::Wave1), platform::MsgDlgType::Error, "Fehler",
         QString::fromUtf8(core::texts::Wave1.data(), qsizetype(core::texts::Wave1.size()))},
        {"        Brio+Prog (1.10.cz)\r    (c) 2024", platform::MsgDlgType::Information,
         "Information", "        Brio+Prog (1.10.cz)\n    (c) 2024"},
    };
    for (const auto& c : cases) {
        const Shown seen =
            ReadMessageBox([&] { platform::ShowPlatformMessage(dialogs, c.text, c.type); });
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
    }
}

TEST(QtDialogs, FileFiltersBecomeQtNameFilters) {
    const struct {
        std::string filter;
        QStringList expected;
    } cases[] = {
        {std::string(core::texts::Filt1) + " (*.wav;*.raw;*.pcm)|*.wav;*.raw;*.pcm",
         {QString::fromUtf8("Soubory vzorků       (*.wav *.raw *.pcm)")}},
        {"Servo (*.srv)|*.srv|Vše|*.*", {"Servo (*.srv)", QString::fromUtf8("Vše (*.*)")}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qt::QtDialogs::NameFilters(c.filter), c.expected);
}

TEST(QtDialogs, FileDialogsShowTitleFilterDefaultExtensionAndProposedName) {
    qttest::App();
    qt::QtDialogs dialogs;
    const std::string filter =
        std::string(core::texts::Filt1) + " (*.wav;*.raw;*.pcm)|*.wav;*.raw;*.pcm";
    const struct {
        bool save;
        platform::FileDialog request;
        QString proposed;  // what the name field shows
    } cases[] = {
        {false, {std::string(core::texts::Phase1), filter, "sam", ""}, ""},
        {true,
         {std::string(core::texts::Speicher2), filter, "", "motor##start.wav"},
         "motor##start.wav"},
    };
    for (const auto& c : cases) {
        struct {
            QString title;
            QStringList filters;
            QString suffix;
            QString name;
            QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        } seen;
        QTimer::singleShot(0, [&] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(fd, nullptr);
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The filter as the user sees it in the dialog's list of file types.
            QStringList shown;
            if (auto* types = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < types->count(); ++i)
                    shown << types->itemText(i);
            seen = {fd->windowTitle(), shown, fd->defaultSuffix(),
                    edit ? edit->text() : QStringLiteral("<none>"), fd->acceptMode()};
            fd->reject();
        });
        const auto chosen = c.save ? dialogs.SaveFile(c.request) : dialogs.OpenFile(c.request);
        EXPECT_FALSE(chosen.has_value());
        EXPECT_EQ(seen.title, QString::fromStdString(c.request.Title));
        EXPECT_EQ(seen.filters,
                  QStringList{QString::fromUtf8("Soubory vzorků       (*.wav *.raw *.pcm)")});
        EXPECT_EQ(seen.suffix, QString::fromStdString(c.request.DefaultExt));
        EXPECT_EQ(seen.name, c.proposed);
        EXPECT_EQ(seen.mode, c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    }
}

}  // namespace
