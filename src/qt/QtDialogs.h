#pragma once
// Message boxes, file dialogs and small forms as Qt shows them. Every text comes from the program
// as it stands: captions, messages and button texts keep their blanks.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/Dialogs.h"

namespace qt {

class QtDialogs : public platform::Dialogs {
public:
    // The boxes are modal to parent; the main window sets itself once it exists.
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    void ShowMessage(const platform::MessageBox& box) override;
    int Choose(const platform::MessageBox& box) override;
    std::optional<std::string> OpenFile(const platform::FileDialog& dialog) override;
    std::optional<std::string> SaveFile(const platform::FileDialog& dialog) override;
    // A modal dialog of number fields and check boxes with the form's text under them,
    // worked out again after every change.
    std::optional<platform::FormValues> AskForm(const platform::FormDialog& form) override;

    // "Name (*.a;*.b)|*.a;*.b|..." to Qt's name filters "Name (*.a *.b)".
    static QStringList NameFilters(const std::string& filter);
    // The program separates lines of a message with a carriage return.
    static QString MessageText(const std::string& text);

private:
    // Shows the box modally; the index of the button pressed, or -1 for none.
    int RunMessageBox(const platform::MessageBox& box);
    std::optional<std::string> RunFileDialog(const platform::FileDialog& dialog, bool save);

    QPointer<QWidget> parent_;
};

}  // namespace qt
