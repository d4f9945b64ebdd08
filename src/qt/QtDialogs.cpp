#include "qt/QtDialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace qt {

namespace {

QMessageBox::Icon IconOf(platform::MsgDlgType type) {
    switch (type) {
        case platform::MsgDlgType::Warning:
            return QMessageBox::Warning;
        case platform::MsgDlgType::Error:
            return QMessageBox::Critical;
        case platform::MsgDlgType::Information:
            return QMessageBox::Information;
        case platform::MsgDlgType::Confirmation:
            return QMessageBox::Question;
        case platform::MsgDlgType::Custom:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString QtDialogs::MessageText(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QChar('\r'), QChar('\n'));
    return result;
}

void QtDialogs::ShowMessage(const platform::MessageBox& box) {
    RunMessageBox(box);
}

int QtDialogs::Choose(const platform::MessageBox& box) {
    return RunMessageBox(box);
}

int QtDialogs::RunMessageBox(const platform::MessageBox& box) {
    QMessageBox dialog(IconOf(box.Type), QString::fromStdString(box.Caption), MessageText(box.Text),
                       QMessageBox::NoButton, parent_);
    // Messages quote file names: never let them be read as markup.
    dialog.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    for (const std::string& text : box.Buttons) {
        // The platform's own texts mark their accelerator with '&' ("&Yes"); the program's
        // Czech texts have none, so they show exactly as written.
        buttons.push_back(dialog.addButton(QString::fromStdString(text), QMessageBox::AcceptRole));
    }
    // Escape and the title bar's close button answer with the last button (the "no" of a
    // question), never with the first.
    if (!buttons.empty()) dialog.setEscapeButton(buttons.back());
    dialog.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), dialog.clickedButton());
    return pressed == buttons.end() ? -1 : static_cast<int>(pressed - buttons.begin());
}

QStringList QtDialogs::NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QChar('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QChar(';'), QChar(' '));
        // The name usually repeats its patterns in brackets, separated the Windows way;
        // Qt reads the patterns from the brackets, so they are written its way.
        const qsizetype open = name.lastIndexOf(QChar('('));
        if (open >= 0 && name.endsWith(QChar(')')))
            name.truncate(open);
        else if (!name.isEmpty() && !name.back().isSpace())
            name += QChar(' ');
        result << name + QChar('(') + patterns + QChar(')');
    }
    return result;
}

std::optional<std::string> QtDialogs::OpenFile(const platform::FileDialog& dialog) {
    return RunFileDialog(dialog, false);
}

std::optional<std::string> QtDialogs::SaveFile(const platform::FileDialog& dialog) {
    return RunFileDialog(dialog, true);
}

std::optional<std::string> QtDialogs::RunFileDialog(const platform::FileDialog& dialog, bool save) {
    QFileDialog fd(parent_, QString::fromStdString(dialog.Title));
    fd.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fd.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program replaces the file it saves to without asking (it asks nothing on save);
    // Qt's own question would add an English dialog in front of it.
    if (save) fd.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(dialog.Filter);
    if (!filters.isEmpty()) {
        fd.setNameFilters(filters);
        // QFileDialog simplifies the blanks of a filter's name; the program's name keeps
        // them. The dialog filters by its own list, so the shown text can be the exact one.
        if (auto* types = fd.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            types && types->count() == filters.size())
            for (int i = 0; i < types->count(); ++i)
                types->setItemText(i, filters[i]);
    }
    if (!dialog.DefaultExt.empty()) fd.setDefaultSuffix(QString::fromStdString(dialog.DefaultExt));
    if (!dialog.FileName.empty()) fd.selectFile(QString::fromStdString(dialog.FileName));
    if (fd.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = fd.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

}  // namespace qt
