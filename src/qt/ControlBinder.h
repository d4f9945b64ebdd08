#pragma once
// A binder keeps one widget in step with one control of the model. The model is the truth:
// on every change notification the binder shows the whole state of its control, with the
// widget's signals blocked, so that showing a value never feeds back into the model. User
// input goes the other way through the setters the program itself uses, which run the
// handlers by the event rule; the notification that follows shows the result.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/Application.h"
#include "platform/Control.h"
#include "platform/Menu.h"

class QAbstractButton;
class QMenu;

namespace qt {

// What every binder needs from the view around it.
struct BindContext {
    platform::Application& App;
    // The Qt menu that shows a popup menu of the model (made once per popup).
    std::function<QMenu*(platform::PopupMenu&)> MenuFor;
    // Called when the model enables a control whose widget was disabled.
    std::function<void()> Enabled;
};

class ControlBinder : public QObject {
public:
    ControlBinder(platform::Control& control, QWidget* widget, BindContext& context);
    ~ControlBinder() override;
    ControlBinder(const ControlBinder&) = delete;
    ControlBinder& operator=(const ControlBinder&) = delete;

    platform::Control& Model() const { return control_; }
    QWidget* Widget() const { return widget_; }
    // The widget that holds the widgets of the control's children.
    virtual QWidget* ChildContainer() const { return widget_; }

    // Shows the control's whole state. Each binder calls it once its widget is complete.
    void Refresh();

    // The control's popup menu (the slot groups have one): whether there is one, and
    // opening it without the mouse, beside the widget that has the keyboard focus inside
    // the control, with its first usable item highlighted. False when there is none or the
    // control is disabled.
    bool HasPopup() const;
    bool OpenPopup();
    // The binder that made the widget, or nullptr.
    static ControlBinder* OfWidget(const QObject* widget);

protected:
    // The state of the control kind (caption, value); place, enabling, visibility, hint
    // and popup menu are common to all and shown by Refresh.
    virtual void ShowState() {}
    // Place of the widget; labels without a size grow to their text.
    virtual void ShowPlace();
    void SetAccessibleName(const QString& name);
    // The widget's tooltip: the control's hint, unless the binder shows more (the whole
    // text of a shortened caption).
    virtual QString ToolTip() const;
    BindContext& Context() const { return context_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::Control& control_;
    QPointer<QWidget> widget_;
    const QObject* key_;
    BindContext& context_;
    int subscription_ = 0;
};

// '&' marks an accelerator letter in Qt's captions; a caption of the program shows it as it is.
QString Caption(const std::string& text);

// Shows a radio button's selection. Radio buttons keep Qt's auto-exclusivity, which makes
// them radio buttons to assistive technology (without it Qt reports them as check boxes),
// and belong to a button group of their own set, which keeps Qt from treating every radio
// button below the same channel group as one set (for Tab and the arrow keys). The one
// thing exclusivity refuses is the model clearing the selected button, so it is lifted for
// exactly that moment.
void ShowChecked(QAbstractButton& button, bool checked);

// Tab reaches one button of a radio set, the selected one (or the first enabled one when
// none is), and the arrow keys move within the set; the others take the focus by click.
// usable(i) tells whether button i can be picked (the model's enabling, which the widgets
// may not show yet).
void ShowTabStop(const std::vector<QAbstractButton*>& buttons,
                 const std::function<bool(std::size_t)>& usable);

}  // namespace qt
