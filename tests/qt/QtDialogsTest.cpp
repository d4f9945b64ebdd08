// The Qt dialogs show the program's texts exactly: caption, message and button texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "QtTestApp.h"
#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "qt/Program.h"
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

TEST(QtDialogs, ChooseTellsWhichButtonThePressedAndEscapeAnswersWithTheLast) {
    qttest::App();
    qt::QtDialogs dialogs;
    const platform::MessageBox question{
        "Dotaz", "Přesto zavřít?", platform::MsgDlgType::Confirmation, {"Ano", "Ne"}};
    const struct {
        const char* press;  // a button's text, or nullptr for the Escape key
        int answer;
    } cases[] = {{"Ano", 0}, {"Ne", 1}, {nullptr, 1}};
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (!c.press) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.press)) b->click();
        });
        EXPECT_EQ(dialogs.Choose(question), c.answer) << (c.press ? c.press : "Escape");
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
            bool asksBeforeReplacing = true;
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
            seen = {fd->windowTitle(),   shown,
                    fd->defaultSuffix(), edit ? edit->text() : QStringLiteral("<none>"),
                    fd->acceptMode(),    !fd->testOption(QFileDialog::DontConfirmOverwrite)};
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
        // The program replaces a file without asking; Qt's own question would be English.
        if (c.save) {
            EXPECT_FALSE(seen.asksBeforeReplacing);
        }
    }
}

TEST(QtDialogs, SavingOverAnExistingFileAsksNothing) {
    qttest::App();
    qt::QtDialogs dialogs;
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("motor.wav"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bool questionShown = false;
    QTimer::singleShot(0, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(fd, nullptr);
        // A question box, if one comes, is answered "yes" so that the test ends.
        QTimer::singleShot(200, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                questionShown = true;
                box->button(QMessageBox::Yes)->click();
            }
        });
        fd->selectFile(existing);
        // QFileDialog hides its accept; the dialog accepts as its Save button does.
        static_cast<QDialog*>(fd)->accept();
    });
    const auto chosen =
        dialogs.SaveFile({std::string(core::texts::Speicher2), "Vzorky (*.wav)|*.wav", "wav", ""});
    EXPECT_FALSE(questionShown);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QString::fromStdString(*chosen), existing);
}

TEST(QtDialogs, QtsOwnTextsAreCzechOnceTheProgramLoadsItsTranslation) {
    qttest::App();
    const struct {
        const char* context;
        const char* english;
        const char* czech;
    } cases[] = {
        {"QFileDialog", "Look in:", "Hledat v:"},
        {"QPlatformTheme", "Cancel", "Zrušit"},
    };
    for (const auto& c : cases)
        ASSERT_EQ(QCoreApplication::translate(c.context, c.english), QString::fromUtf8(c.english))
            << "another test left a translation installed";
    QTranslator* translator = qt::InstallCzechQtTexts();
    ASSERT_NE(translator, nullptr) << "Qt's Czech translation (qtbase_cs) is not installed";
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.english), QString::fromUtf8(c.czech))
            << c.english;
    // The file dialog the program shows reads Czech.
    qt::QtDialogs dialogs;
    QString lookIn;
    QTimer::singleShot(0, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(fd, nullptr);
        if (auto* label = fd->findChild<QLabel*>(QStringLiteral("lookInLabel")))
            lookIn = label->text();
        fd->reject();
    });
    dialogs.OpenFile({std::string(core::texts::Phase1), "", "", ""});
    EXPECT_EQ(lookIn, QString::fromUtf8("Hledat v:"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
