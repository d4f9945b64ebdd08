#include "qt/MenuBinder.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "qt/AccessibleInterfaces.h"
#include "qt/ModelCall.h"

namespace qt {

namespace {

// The hint of the item an action shows. The tooltip cannot carry it: Qt reads an action
// without a tooltip as having its caption there.
constexpr char HintProperty[] = "brioprogHint";

// Caption with an accelerator letter: the first letter not taken by an earlier item.
QString WithAccelerator(const std::string& text, QSet<QChar>& taken) {
    QString caption = QString::fromStdString(text);
    QString result;
    bool marked = false;
    for (const QChar c : caption) {
        if (c == QChar('&')) {
            result += QStringLiteral("&&");
            continue;
        }
        if (!marked && c.isLetter() && !taken.contains(c.toLower())) {
            taken.insert(c.toLower());
            result += QChar('&');
            marked = true;
        }
        result += c;
    }
    return result;
}

bool IsDashLine(const std::string& caption) {
    return !caption.empty() && caption.find_first_not_of('-') == std::string::npos;
}

}  // namespace

MenuBinder::MenuBinder(platform::MenuItem& menu, QWidget* target, BindContext& context,
                       bool isMenuBar)
    : menu_(menu), target_(target), context_(context), isMenuBar_(isMenuBar) {
    // The items describe themselves to a screen reader by their hints.
    InstallAccessibleInterfaces();
    subscription_ = menu.Subscribe([this](platform::Control&) { Sync(); });
    if (auto* qmenu = qobject_cast<QMenu*>(target))
        QObject::connect(qmenu, &QMenu::aboutToHide, this,
                         [this] { CallModel([this] { context_.App.SetHint(""); }); });
    Sync();
}

MenuBinder::~MenuBinder() {
    menu_.Unsubscribe(subscription_);
    for (auto& entry : entries_)
        DropEntry(*entry);
}

QKeySequence MenuBinder::KeySequence(int shortCut) {
    if (shortCut == 0) return {};
    Qt::KeyboardModifiers modifiers;
    if (shortCut & 0x2000) modifiers |= Qt::ShiftModifier;
    if (shortCut & 0x4000) modifiers |= Qt::ControlModifier;
    if (shortCut & 0x8000) modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(shortCut & 0xFF)));
}

bool MenuBinder::Shows(const QAction& action) {
    return action.property(HintProperty).isValid();
}

QString MenuBinder::HintOf(const QAction& action) {
    return action.property(HintProperty).toString();
}

QAction* MenuBinder::ActionOf(const platform::MenuItem& item) const {
    for (const auto& entry : entries_) {
        if (entry->Item == &item) return entry->Action;
        if (entry->SubBinder)
            if (QAction* action = entry->SubBinder->ActionOf(item)) return action;
    }
    return nullptr;
}

void MenuBinder::Sync() {
    // Keep the entries of items that are still there (their actions may be in use), make
    // entries for new items and drop those of removed ones.
    std::vector<std::unique_ptr<Entry>> next;
    for (platform::MenuItem* item : menu_.ShownItems()) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [item](const auto& e) { return e && e->Item == item; });
        next.push_back(it != entries_.end() ? std::move(*it) : MakeEntry(*item));
    }
    for (auto& entry : entries_)
        if (entry) DropEntry(*entry);
    entries_ = std::move(next);
    for (QAction* action : target_->actions())
        target_->removeAction(action);
    for (auto& entry : entries_)
        target_->addAction(entry->Action);
    ShowEntries();
}

std::unique_ptr<MenuBinder::Entry> MenuBinder::MakeEntry(platform::MenuItem& item) {
    auto entry = std::make_unique<Entry>();
    entry->Item = &item;
    if (isMenuBar_ || item.Count() > 0) {
        entry->SubMenu = std::make_unique<QMenu>(target_);
        entry->SubMenu->setObjectName(QString::fromStdString(item.Name()));
        entry->Action = entry->SubMenu->menuAction();
        entry->SubBinder = std::make_unique<MenuBinder>(item, entry->SubMenu.get(), context_);
    } else {
        entry->Action = new QAction(target_);
        QObject::connect(entry->Action, &QAction::triggered, this,
                         [this, itemPtr = &item] { Trigger(itemPtr); });
    }
    entry->Action->setObjectName(QString::fromStdString(item.Name()));
    // Marked as ours before any menu shows it: assistive technology may ask for the item's
    // interface as soon as it is added, and keeps the first one it gets.
    entry->Action->setProperty(HintProperty, QString::fromStdString(item.Hint()));
    QObject::connect(entry->Action, &QAction::hovered, this, [this, itemPtr = &item] {
        CallModel([&] { context_.App.SetHint(itemPtr->Hint()); });
    });
    entry->Subscription = item.Subscribe([this](platform::Control&) { ShowEntries(); });
    return entry;
}

void MenuBinder::DropEntry(Entry& entry) {
    // The item may be gone already (deleted from its menu): only its id is used here.
    if (entry.Item && menu_.IndexOf(entry.Item) >= 0) entry.Item->Unsubscribe(entry.Subscription);
    target_->removeAction(entry.Action);
    entry.SubBinder.reset();
    if (entry.SubMenu)
        entry.SubMenu.reset();
    else
        delete entry.Action;
    entry.Action = nullptr;
}

void MenuBinder::ShowEntries() {
    QSet<QChar> taken;
    for (auto& entry : entries_) {
        const platform::MenuItem& item = *entry->Item;
        QAction* action = entry->Action;
        const QSignalBlocker blocker(action);
        // A line of dashes between the groups of a pop-up is a separator too, for the arrow
        // keys and for screen readers.
        const bool separator = item.IsSeparator() || IsDashLine(item.Caption());
        action->setSeparator(separator);
        // A separator's dashes are no text to show: Qt would draw them as a section title.
        if (separator)
            action->setText(QString());
        else
            action->setText(menu_.AutoHotkeys() ? WithAccelerator(item.Caption(), taken)
                                                : Caption(item.Caption()));
        action->setEnabled(item.Enabled());
        action->setVisible(item.Visible());
        action->setCheckable(item.Checked());
        action->setChecked(item.Checked());
        action->setShortcut(KeySequence(item.ShortCut()));
        action->setToolTip(QString::fromStdString(item.Hint()));
        action->setProperty(HintProperty, QString::fromStdString(item.Hint()));
    }
}

void MenuBinder::Trigger(platform::MenuItem* item) {
    // The handler runs once Qt has finished with the action: a handler may rebuild this
    // very menu (a new port scan), which deletes actions.
    QMetaObject::invokeMethod(
        this,
        [this, item] {
            if (menu_.IndexOf(item) < 0) return;
            const QPointer<MenuBinder> self(this);
            CallModel([item] { item->Click(); });
            // Qt ticks a checkable action on its own; the model says whether it stays.
            if (self) ShowEntries();
        },
        Qt::QueuedConnection);
}

}  // namespace qt
