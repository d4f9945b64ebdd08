// The Qt dialogs show the program's texts exactly: caption, message and button texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <string>
#include <vector>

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
    // show() does not return until the box closes, so the reading is queued on a zero-length timer
    // and runs inside the box's own modal loop; seen is captured by reference and outlives the
    // call because show() blocks.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda returns from the lambda only, not from the test.
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        // Clicking the first button in box->buttons() order ends the modal loop, which lets show()
        // return with seen filled in.
        box->buttons().front()->click();
    });
    show();
    return seen;
}

TEST(QtDialogs, ShowDialogCarriesTheCzechCaptionTextAndOkText) {
    // Makes sure the one QApplication exists before any widget is built; every test that opens a
    // dialog calls it first.
    qttest::App();
    qt::QtDialogs dialogs;
    struct Case {
        std::string msg;
        platform::MsgDlgType type;
        const char* caption;
        QMessageBox::Icon icon;
    };
    // Error must map to the Critical icon and Information to the Information icon; captions and
    // messages are compared with their padding spaces.
    const Case cases[] = {
        {"Brio+  nenalezen!          ", platform::MsgDlgType::Error, "Chyba       ",
         QMessageBox::Critical},
        {"Paměť vyčerpána!                  ", platform::MsgDlgType::Information, "Informace      ",
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        const Shown seen = ReadMessageBox([&] { core::ShowDialog(dialogs, c.msg, c.type); });
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        // The message must reach the box unchanged, trailing spaces included.
        EXPECT_EQ(seen.text, QString::fromStdString(c.msg));
        EXPECT_EQ(seen.icon, c.icon);
        // A single button whose text keeps its padding, unlike the plain "OK" of the platform
        // boxes below.
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("   OK   ")});
    }
}

TEST(QtDialogs, PlatformBoxesKeepThePlatformCaptionAndSplitLinesAtCarriageReturns) {
    qttest::App();
    qt::QtDialogs dialogs;
    // Each case pairs the text passed in with the text expected on screen: "...(1.10.cz)\r    (c)
    // 2024" must be shown with a line feed in place of the carriage return, while the first text
    // passes through as it is.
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

// Choose answers with the index of the pressed button in the question's button list: "Ano" gives 0
// and "Ne" gives 1, and Escape must give the last index, here 1 of the two.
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
            // With no button text given, the case stands for Escape, sent to the box itself.
            if (!c.press) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.press)) b->click();
        });
        // Choose blocks until the queued lambda closes the box; the streamed text names the
        // failing case.
        EXPECT_EQ(dialogs.Choose(question), c.answer) << (c.press ? c.press : "Escape");
    }
}

// The program's questions ask whether to give up work: the keys that answer without
// choosing (Enter, keypad Enter, Space on the focused button, Escape) answer "Ne".
TEST(QtDialogs, AQuestionsDefaultAnswerIsNe) {
    qttest::App();
    qt::QtDialogs dialogs;
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
                 {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                 {"Space", Qt::Key_Space, Qt::NoModifier},
                 {"Escape", Qt::Key_Escape, Qt::NoModifier}};
    for (const auto& c : cases) {
        QString defaultText, focusText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // defaultText stays empty when the box has no default button, so the expectation below
            // fails instead of crashing.
            if (box->defaultButton()) defaultText = box->defaultButton()->text();
            // Keys go where the box's focus is, falling back to the box itself when nothing inside
            // has focus.
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            if (auto* button = qobject_cast<QAbstractButton*>(box->focusWidget()))
                focusText = button->text();
            // Each of the four keys must end the question with the answer no, whether it presses
            // the default button, the focused one or the escape button.
            QTest::keyClick(focus, c.key, c.modifiers);
            // A key that answers nothing leaves the box open: the test goes on.
            QTimer::singleShot(300, box, [box] { box->reject(); });
        });
        // AskYesNo gives false both for "Ne" and for a rejected box, so the default and focus
        // checks below tell the cases apart.
        EXPECT_FALSE(core::AskYesNo(dialogs, "Přesto zavřít?")) << c.what;
        EXPECT_EQ(defaultText, QStringLiteral("   Ne     ")) << c.what;
        EXPECT_EQ(focusText, QStringLiteral("   Ne     ")) << c.what;
    }
    // "Ano" is still a click away.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The first button in box->buttons() order is the one that must answer yes.
        box->buttons().front()->click();
    });
    EXPECT_TRUE(core::AskYesNo(dialogs, "Přesto zavřít?"));
}

// NameFilters splits "description|pattern" pairs into one Qt filter each; semicolons between
// patterns become spaces, and a description without its own parentheses gets the pattern appended:
// "Vše|*.*" becomes "Vše (*.*)". An empty string gives an empty list. The test makes no
// QApplication before calling the static method.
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
    // The open case passes a default extension and no name; the save case passes no extension and
    // a proposed name containing "##", which must reach the name field unchanged.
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
        // asksBeforeReplacing starts true, so an expectation on a save fails unless the dialog was
        // actually read.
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
            // Without the combo box the list stays empty and the filter expectation fails.
            if (auto* types = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < types->count(); ++i)
                    shown << types->itemText(i);
            seen = {fd->windowTitle(),   shown,
                    fd->defaultSuffix(), edit ? edit->text() : QStringLiteral("<none>"),
                    fd->acceptMode(),    !fd->testOption(QFileDialog::DontConfirmOverwrite)};
            // Rejecting makes the call return no path, which the first expectation checks.
            fd->reject();
        });
        // Either call blocks until the queued lambda rejects the dialog.
        const auto chosen = c.save ? dialogs.SaveFile(c.request) : dialogs.OpenFile(c.request);
        EXPECT_FALSE(chosen.has_value());
        EXPECT_EQ(seen.title, QString::fromStdString(c.request.Title));
        // Both cases share one filter, shown as the single converted entry.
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
    // The temporary directory and the empty file in it exist only for this test and are removed
    // with dir.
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
        // Selecting the existing file and accepting is what the Save button would do with that
        // name.
        fd->selectFile(existing);
        // QFileDialog hides its accept; the dialog accepts as its Save button does.
        static_cast<QDialog*>(fd)->accept();
    });
    // Title, filter, default extension "wav" and no proposed name.
    const auto chosen =
        dialogs.SaveFile({std::string(core::texts::Speicher2), "Vzorky (*.wav)|*.wav", "wav", ""});
    EXPECT_FALSE(questionShown);
    ASSERT_TRUE(chosen.has_value());
    // The chosen path must be the full path of the existing file.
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
    // A precondition: these texts must still be English, which holds only if every earlier test
    // removed its translator.
    for (const auto& c : cases)
        ASSERT_EQ(QCoreApplication::translate(c.context, c.english), QString::fromUtf8(c.english))
            << "another test left a translation installed";
    // Gives back the translator it installed, or null when Qt's Czech file cannot be loaded.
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
    // No filter and no extension: only the dialog's own labels matter here.
    dialogs.OpenFile({std::string(core::texts::Phase1), "", "", ""});
    EXPECT_EQ(lookIn, QString::fromUtf8("Hledat v:"));
    // Removing and deleting the translator brings the English texts back for later tests, which
    // the precondition above relies on.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// A servo form of two fields and a check, with a text that records every set of values it
// was worked out from.
struct ServoForm {
    // Every value set Describe was called with, in call order.
    std::vector<platform::FormValues> described;
    platform::FormDialog form;

    ServoForm() {
        form.Title = "Průběh serva ";
        // Each field is caption, minimum, maximum, starting value and suffix.
        form.Fields = {{"Zpoždění:  ", 0, 100, 20, " ms"}, {" Síla", 10, 90, 50, " %"}};
        form.Checks = {{"Obráceně ", false}};
        form.OkText = "Použít";
        form.CancelText = "Zavřít";
        // Describe captures this, which is why copying is deleted below: a copy would carry a
        // lambda still writing into the original.
        form.Describe = [this](const platform::FormValues& values) {
            described.push_back(values);
            return Text(values);
        };
    }
    ServoForm(const ServoForm&) = delete;
    ServoForm& operator=(const ServoForm&) = delete;

    // Throws through at() when the values hold fewer than two fields or no check. Example: fields
    // {35, 70} and check true give "Zpoždění 35 ms, síla 70 %, obráceně".
    static std::string Text(const platform::FormValues& values) {
        return "Zpoždění " + std::to_string(values.Fields.at(0)) + " ms, síla " +
               std::to_string(values.Fields.at(1)) + " %" +
               (values.Checks.at(0) ? ", obráceně" : "");
    }
};

// The open form's widgets, found by type in the order they were made.
struct OpenForm {
    QDialog* dialog = nullptr;
    std::vector<QLabel*> captions;  // the labels that name a field
    QLabel* description = nullptr;  // the one label that names none
    std::vector<QSpinBox*> fields;
    std::vector<QCheckBox*> checks;
    std::vector<QPushButton*> buttons;

    // The first button whose text equals text exactly, or null if none does.
    QPushButton* Button(const std::string& text) const {
        for (QPushButton* b : buttons)
            if (b->text() == QString::fromStdString(text)) return b;
        return nullptr;
    }
    QString Description() const { return description ? description->text() : "<none>"; }
};

// Opens the form, lets act drive it while it is open, and returns what AskForm answered.
// A form that act leaves open (a failed check) is rejected so that the test goes on.
std::optional<platform::FormValues> DriveForm(const platform::FormDialog& form,
                                              const std::function<void(OpenForm&)>& act) {
    qt::QtDialogs dialogs;
    // Stays false when no modal dialog was open when the timer fired; checked after AskForm
    // returns.
    bool reached = false;
    QTimer::singleShot(0, [&] {
        OpenForm open;
        open.dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!open.dialog) return;
        reached = true;
        // A label with a buddy names a field and is kept in creation order; the first label
        // without one is the description, and any further one is reported.
        for (QLabel* label : open.dialog->findChildren<QLabel*>()) {
            if (label->buddy())
                open.captions.push_back(label);
            else if (!open.description)
                open.description = label;
            else
                ADD_FAILURE() << "a second label without a field: " << label->text().toStdString();
        }
        for (QSpinBox* spin : open.dialog->findChildren<QSpinBox*>())
            open.fields.push_back(spin);
        for (QCheckBox* check : open.dialog->findChildren<QCheckBox*>())
            open.checks.push_back(check);
        for (QPushButton* button : open.dialog->findChildren<QPushButton*>())
            open.buttons.push_back(button);
        // act runs while the form is open and may close it; the checks after it see whether it
        // did.
        act(open);
        if (open.dialog->isVisible()) {
            ADD_FAILURE() << "the form was left open";
            open.dialog->reject();
        }
    });
    // Blocks until the form closes, by act or by the reject above.
    const auto answer = dialogs.AskForm(form);
    EXPECT_TRUE(reached) << "no modal form was shown";
    return answer;
}

TEST(QtDialogsForm, ShowsTheCallersTextsFollowsEveryChangeAndOkTakesTheValues) {
    qttest::App();
    ServoForm servo;
    const auto answer = DriveForm(servo.form, [&](OpenForm& open) {
        EXPECT_EQ(open.dialog->windowTitle(), QString::fromUtf8("Průběh serva "));
        ASSERT_EQ(open.fields.size(), 2u);
        ASSERT_EQ(open.checks.size(), 1u);
        ASSERT_EQ(open.captions.size(), 2u);
        // Caption i must name field i and have it as its buddy, with the range, value and suffix
        // the caller gave.
        for (std::size_t i = 0; i < 2; ++i) {
            const platform::FormField& field = servo.form.Fields[i];
            EXPECT_EQ(open.captions[i]->text(), QString::fromStdString(field.Caption));
            EXPECT_EQ(open.captions[i]->buddy(), open.fields[i]);
            EXPECT_EQ(open.fields[i]->minimum(), field.Min);
            EXPECT_EQ(open.fields[i]->maximum(), field.Max);
            EXPECT_EQ(open.fields[i]->value(), field.Value);
            EXPECT_EQ(open.fields[i]->suffix(), QString::fromStdString(field.Suffix));
        }
        EXPECT_EQ(open.checks[0]->text(), QString::fromUtf8("Obráceně "));
        EXPECT_FALSE(open.checks[0]->isChecked());
        // The buttons carry the caller's texts and no others: none of Qt's English ones.
        QStringList buttonTexts;
        for (QPushButton* b : open.buttons)
            buttonTexts << b->text();
        // Sorted, because only the set of texts matters, not their order.
        buttonTexts.sort();
        EXPECT_EQ(buttonTexts,
                  (QStringList{QString::fromUtf8("Použít"), QString::fromUtf8("Zavřít")}));
        ASSERT_NE(open.Button("Použít"), nullptr);
        EXPECT_TRUE(open.Button("Použít")->isDefault());

        // The first field has the keyboard, and Tab walks the rows in order.
        EXPECT_EQ(open.dialog->focusWidget(), open.fields[0]);
        // Tab moves focus only in an active window, so the test waits for activation first.
        open.dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(open.dialog));
        QTest::keyClick(open.fields[0], Qt::Key_Tab);
        EXPECT_EQ(open.dialog->focusWidget(), open.fields[1]);
        QTest::keyClick(open.fields[1], Qt::Key_Tab);
        EXPECT_EQ(open.dialog->focusWidget(), open.checks[0]);

        // The text was worked out from the first values, and follows each change.
        const std::vector<platform::FormValues> first{{{20, 50}, {false}}};
        EXPECT_EQ(servo.described, first);
        EXPECT_EQ(open.Description(), QString::fromStdString(ServoForm::Text(first[0])));
        // Each change must call Describe once more, with all current values, not only the changed
        // one.
        const struct {
            std::function<void()> change;
            platform::FormValues values;
        } steps[] = {
            {[&] { open.fields[0]->setValue(35); }, {{35, 50}, {false}}},
            {[&] { open.checks[0]->setChecked(true); }, {{35, 50}, {true}}},
            {[&] { open.fields[1]->setValue(70); }, {{35, 70}, {true}}},
        };
        for (const auto& step : steps) {
            const std::size_t before = servo.described.size();
            step.change();
            ASSERT_EQ(servo.described.size(), before + 1);
            EXPECT_EQ(servo.described.back(), step.values);
            EXPECT_EQ(open.Description(), QString::fromStdString(ServoForm::Text(step.values)));
        }
        open.Button("Použít")->click();
    });
    // OK must return the values of the last step.
    const platform::FormValues taken{{35, 70}, {true}};
    EXPECT_EQ(answer, taken);
}

// A field that belongs to a check box (the threshold of a trim) takes input only while the
// box is ticked, and OK is the button Enter presses, known as such to a screen reader.
TEST(QtDialogsForm, AFieldFollowsItsCheckBoxAndOkIsTheMarkedDefault) {
    qttest::App();
    platform::FormDialog form;
    form.Title = "Převést a načíst";
    // The sixth member ties a field to a check: field 0 follows check 0, while -1 ties field 1 to
    // none.
    form.Fields = {{"Práh ticha:", 10, 80, 40, " dB", 0}, {"Délka:", 0, 9, 3, "", -1}};
    form.Checks = {{"Oříznout ticho", false}};
    form.OkText = "Načíst";
    const auto answer = DriveForm(form, [](OpenForm& open) {
        ASSERT_EQ(open.fields.size(), 2u);
        ASSERT_EQ(open.checks.size(), 1u);
        EXPECT_FALSE(open.fields[0]->isEnabled());
        EXPECT_TRUE(open.fields[1]->isEnabled());
        // Three clicks: ticked, unticked, ticked again, so the form is taken with the box ticked.
        open.checks[0]->click();
        EXPECT_TRUE(open.fields[0]->isEnabled());
        open.checks[0]->click();
        EXPECT_FALSE(open.fields[0]->isEnabled());
        open.checks[0]->click();

        QPushButton* ok = open.Button("Načíst");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        // The accessibility interface must report the OK button as the default one.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(ok);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->state().defaultButton);
        // Enter in a field takes the form.
        open.fields[0]->setFocus();
        // Return in a field presses the default button and takes the form.
        QTest::keyClick(open.fields[0], Qt::Key_Return);
    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Checks, std::vector<bool>{true});
}

TEST(QtDialogsForm, CancelEscapeAndClosingTheWindowGiveNothing) {
    qttest::App();
    const struct {
        const char* how;
        std::function<void(OpenForm&)> close;
    } cases[] = {
        {"cancel button",
         [](OpenForm& open) {
             ASSERT_NE(open.Button("Zavřít"), nullptr);
             open.Button("Zavřít")->click();
         }},
        {"Escape in a field",
         [](OpenForm& open) { QTest::keyClick(open.dialog->focusWidget(), Qt::Key_Escape); }},
        {"window closed", [](OpenForm& open) { open.dialog->close(); }},
    };
    for (const auto& c : cases) {
        ServoForm servo;
        const auto answer = DriveForm(servo.form, [&](OpenForm& open) {
            ASSERT_EQ(open.fields.size(), 2u);
            ASSERT_EQ(open.checks.size(), 1u);
            // The values are changed before closing, so any answer other than none would show
            // them.
            open.fields[0]->setValue(80);
            open.checks[0]->setChecked(true);
            c.close(open);
        });
        EXPECT_EQ(answer, std::nullopt) << c.how;
    }
}

// A typed number must count even when OK is clicked without Enter, and one out of range is
// clamped: field 0 runs 0..100, so "150" gives 100; field 1 runs 10..90, so "5" gives 10 and
// "99999999999" gives 90.
TEST(QtDialogsForm, ATypedNumberCountsWhenOkComesFirstAndBeyondTheRangeComesBackAtItsEnd) {
    qttest::App();
    const struct {
        std::size_t field;
        const char* typed;
        bool enter;  // commits with Enter in the field, else the OK button is clicked
        int taken;
    } cases[] = {
        {0, "45", false, 45}, {0, "150", true, 100}, {0, "150", false, 100},
        {1, "5", true, 10},   {1, "5", false, 10},   {1, "99999999999", false, 90},
    };
    for (const auto& c : cases) {
        ServoForm servo;
        bool lastWhileOpen = false;
        // The original Describe is kept and wrapped, so the values are still recorded.
        const auto describe = servo.form.Describe;
        servo.form.Describe = [&](const platform::FormValues& values) {
            const QWidget* modal = QApplication::activeModalWidget();
            // Overwritten on each call, so after the form closes it tells whether the last call
            // came while a modal widget was still visible.
            lastWhileOpen = modal && modal->isVisible();
            return describe(values);
        };
        const auto answer = DriveForm(servo.form, [&](OpenForm& open) {
            ASSERT_EQ(open.fields.size(), 2u);
            QSpinBox* spin = open.fields[c.field];
            // Selecting all lets the typed digits replace the value instead of joining it.
            spin->selectAll();
            QTest::keyClicks(spin, QString::fromUtf8(c.typed));
            if (c.enter)
                QTest::keyClick(spin, Qt::Key_Return);
            else if (QPushButton* ok = open.Button("Použít"))
                ok->click();
        });
        const std::string what = std::string(c.typed) + (c.enter ? " Enter" : " OK");
        ASSERT_TRUE(answer.has_value()) << what;
        EXPECT_EQ(answer->Fields.at(c.field), c.taken) << what;
        // The other field must keep its starting value.
        EXPECT_EQ(answer->Fields.at(1 - c.field), servo.form.Fields[1 - c.field].Value) << what;
        // The text was last worked out from the values taken.
        ASSERT_FALSE(servo.described.empty());
        EXPECT_EQ(servo.described.back(), *answer) << what;
        // ... while the form was still open: the number was committed before it closed, not
        // by the closing, so nothing the program draws from it comes after the form is gone.
        EXPECT_TRUE(lastWhileOpen) << what;
    }
}

TEST(QtDialogsForm, AChangeWhileTheTextIsWorkedOutIsDescribedAfterItNotInsideIt) {
    qttest::App();
    ServoForm servo;
    QSpinBox* strength = nullptr;
    int depth = 0;
    int deepest = 0;
    const auto describe = servo.form.Describe;
    // Working out the text moves the other field once, as a redraw that lets input through
    // would.
    servo.form.Describe = [&](const platform::FormValues& values) {
        // depth counts nested Describe calls; deepest must stay 1, meaning no call started inside
        // another.
        ++depth;
        deepest = std::max(deepest, depth);
        // Fires once only, when field 0 has become 35 and the strength is not yet 60.
        if (strength && values.Fields.at(0) == 35 && strength->value() != 60)
            strength->setValue(60);
        std::string text = describe(values);
        --depth;
        return text;
    };
    const auto answer = DriveForm(servo.form, [&](OpenForm& open) {
        ASSERT_EQ(open.fields.size(), 2u);
        strength = open.fields[1];
        // Expected sequence: {20, 50} on opening, {35, 50} for this change, then {35, 60} for the
        // change made inside that call, described after it returned.
        open.fields[0]->setValue(35);
        const platform::FormValues last{{35, 60}, {false}};
        EXPECT_EQ(open.Description(), QString::fromStdString(ServoForm::Text(last)));
        open.Button("Použít")->click();
    });
    EXPECT_EQ(deepest, 1);
    const std::vector<platform::FormValues> described{
        {{20, 50}, {false}}, {{35, 50}, {false}}, {{35, 60}, {false}}};
    EXPECT_EQ(servo.described, described);
    const platform::FormValues taken{{35, 60}, {false}};
    EXPECT_EQ(answer, taken);
}

TEST(QtDialogsForm, AFormWithoutATextShowsNoneAndStillTakesItsValues) {
    qttest::App();
    ServoForm servo;
    // Without Describe the form must still work.
    servo.form.Describe = nullptr;
    const auto answer = DriveForm(servo.form, [&](OpenForm& open) {
        ASSERT_NE(open.description, nullptr);
        // The description label exists but stays hidden.
        EXPECT_FALSE(open.description->isVisible());
        ASSERT_EQ(open.checks.size(), 1u);
        open.checks[0]->setChecked(true);
        open.Button("Použít")->click();
    });
    // Starting fields {20, 50} with the check ticked by the test.
    const platform::FormValues taken{{20, 50}, {true}};
    EXPECT_EQ(answer, taken);
}

}  // namespace
