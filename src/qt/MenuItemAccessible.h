#pragma once
// What a screen reader is told of a menu item. Qt's own interface for menu items gives the
// caption and the shortcut but no description; the program's items carry a hint (a COM
// item: the device path and the adapter), and this interface makes it the item's
// accessible description too. MenuBinder installs it, as the accessibility factory for the
// actions it makes, before it makes any.

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QWidget;

namespace qt {

class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The property of an action that holds its description.
    static constexpr const char* DescriptionProperty = "brioDescription";

    MenuItemAccessible(QWidget* owner, QAction* action);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // Installs the factory once; later calls do nothing.
    static void Install();

private:
    QPointer<QWidget> owner_;
    QPointer<QAction> action_;
};

}  // namespace qt
