#include "qt/QtDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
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

// A number field that takes a number typed beyond its range and brings it to the nearer end
// when it is committed (Enter, OK, leaving the field). A plain QSpinBox drops the keystroke
// that goes beyond the end, so 150 typed into 0..100 would quietly become 15.
class BoundedSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        return state == QValidator::Invalid && Typed(text) ? QValidator::Intermediate : state;
    }

    void fixup(QString& text) const override {
        if (const std::optional<int> typed = Typed(text))
            text = prefix() + textFromValue(std::clamp(*typed, minimum(), maximum())) + suffix();
        else
            QSpinBox::fixup(text);
    }

private:
    // The whole number the field's text holds between its prefix and suffix, if any.
    std::optional<int> Typed(const QString& text) const {
        QStringView number(text);
        if (number.startsWith(prefix())) number = number.mid(prefix().size());
        if (number.endsWith(suffix())) number.chop(suffix().size());
        bool ok = false;
        const qlonglong value = locale().toLongLong(number.trimmed(), &ok);
        if (!ok) return std::nullopt;
        return static_cast<int>(std::clamp<qlonglong>(value, INT_MIN, INT_MAX));
    }
};

// The form while it is open: its widgets, and the text under them kept up with the values.
class FormBox {
public:
    FormBox(const platform::FormDialog& form, QWidget* parent);
    std::optional<platform::FormValues> Run();

private:
    platform::FormValues Values() const;
    void Describe();

    const platform::FormDialog& form_;
    QDialog dialog_;
    std::vector<QSpinBox*> fields_;
    std::vector<QCheckBox*> checks_;
    QLabel* description_ = nullptr;
    bool describing_ = false;
};

FormBox::FormBox(const platform::FormDialog& form, QWidget* parent) : form_(form), dialog_(parent) {
    dialog_.setWindowTitle(QString::fromStdString(form.Title));
    auto* layout = new QVBoxLayout(&dialog_);
    auto* rows = new QGridLayout;
    layout->addLayout(rows);
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* next) {
        if (previous) QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (const platform::FormField& field : form.Fields) {
        auto* caption = new QLabel(QString::fromStdString(field.Caption), &dialog_);
        caption->setTextFormat(Qt::PlainText);
        auto* spin = new BoundedSpinBox(&dialog_);
        spin->setRange(std::min(field.Min, field.Max), std::max(field.Min, field.Max));
        spin->setValue(field.Value);
        spin->setSuffix(QString::fromStdString(field.Suffix));
        // The caption names the field for the keyboard and for screen readers.
        caption->setBuddy(spin);
        const int row = rows->rowCount();
        rows->addWidget(caption, row, 0);
        rows->addWidget(spin, row, 1);
        fields_.push_back(spin);
        chain(spin);
    }
    for (const platform::FormCheck& check : form.Checks) {
        auto* box = new QCheckBox(QString::fromStdString(check.Caption), &dialog_);
        box->setChecked(check.Checked);
        layout->addWidget(box);
        checks_.push_back(box);
        chain(box);
    }
    description_ = new QLabel(&dialog_);
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    // Wide enough that a sentence wraps into a few lines rather than a narrow column.
    description_->setMinimumWidth(description_->fontMetrics().averageCharWidth() * 40);
    description_->setVisible(static_cast<bool>(form.Describe));
    layout->addWidget(description_);

    // The caller's texts only: Qt's standard buttons would bring their own.
    auto* buttons = new QDialogButtonBox(&dialog_);
    QPushButton* ok =
        buttons->addButton(QString::fromStdString(form.OkText), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromStdString(form.CancelText), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
        // A number typed but not yet committed (OK taken before the field was left) counts.
        for (QSpinBox* spin : fields_)
            spin->interpretText();
        dialog_.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);

    for (QSpinBox* spin : fields_)
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog_, [this] { Describe(); });
    for (QCheckBox* box : checks_)
        QObject::connect(box, &QCheckBox::toggled, &dialog_, [this] { Describe(); });
    // A field that belongs to a check box takes input only while the box is ticked.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const int owner = form.Fields[i].EnabledByCheck;
        if (owner < 0 || owner >= std::ssize(checks_)) continue;
        QCheckBox* box = checks_[static_cast<std::size_t>(owner)];
        QSpinBox* spin = fields_[i];
        spin->setEnabled(box->isChecked());
        QObject::connect(box, &QCheckBox::toggled, spin, &QWidget::setEnabled);
    }

    // The first field that takes input, else the first check box.
    const auto first = std::find_if(fields_.begin(), fields_.end(),
                                    [](QSpinBox* spin) { return spin->isEnabled(); });
    if (first != fields_.end()) {
        (*first)->setFocus();
        (*first)->selectAll();
    } else if (!checks_.empty()) {
        checks_.front()->setFocus();
    }
}

platform::FormValues FormBox::Values() const {
    platform::FormValues values;
    for (const QSpinBox* spin : fields_)
        values.Fields.push_back(spin->value());
    for (const QCheckBox* box : checks_)
        values.Checks.push_back(box->isChecked());
    return platform::BoundedValues(form_, values);
}

void FormBox::Describe() {
    // The program's text may redraw the main window, and a change that slips in meanwhile
    // must not start a second one inside it: it is described once the first has returned.
    if (!form_.Describe || describing_) return;
    describing_ = true;
    platform::FormValues described;
    do {
        described = Values();
        description_->setText(QtDialogs::MessageText(form_.Describe(described)));
    } while (Values() != described);
    describing_ = false;
}

std::optional<platform::FormValues> FormBox::Run() {
    Describe();
    if (dialog_.exec() != QDialog::Accepted) return std::nullopt;
    return Values();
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
    if (box.DefaultButton >= 0 && box.DefaultButton < std::ssize(buttons))
        dialog.setDefaultButton(buttons[static_cast<std::size_t>(box.DefaultButton)]);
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

std::optional<platform::FormValues> QtDialogs::AskForm(const platform::FormDialog& form) {
    FormBox box(form, parent_);
    return box.Run();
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
