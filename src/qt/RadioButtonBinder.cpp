#include "qt/RadioButtonBinder.h"

#include <QButtonGroup>

#include "qt/CaptionFit.h"
#include "qt/ModelCall.h"

namespace qt {

RadioButtonBinder::RadioButtonBinder(platform::RadioButton& button, QWidget* parent,
                                     BindContext& context)
    : ControlBinder(button, new QRadioButton(parent), context),
      button_(button),
      widget_(static_cast<QRadioButton*>(Widget())) {
    // The model keeps its pairs exclusive; Qt's exclusivity agrees with it through a button
    // group per pair (a pair's buttons share their parent), named after its first button.
    if (!button.Group().empty()) {
        const QString name = QString::fromStdString(button.Group().front()->Name());
        auto* group = parent->findChild<QButtonGroup*>(name, Qt::FindDirectChildrenOnly);
        if (!group) {
            group = new QButtonGroup(parent);
            group->setObjectName(name);
        }
        group->addButton(widget_);
    }
    // The button that becomes selected tells the model, however it was selected: a click,
    // an arrow key, the toggle of assistive technology. The one Qt unselects in exchange
    // waits for the model, which unselects it itself.
    QObject::connect(widget_, &QRadioButton::toggled, this, [this](bool checked) {
        if (!checked) return;
        CallModel([this] { button_.Click(); });
        // The model decides the selection, whatever Qt made of the click.
        Refresh();
    });
    Refresh();
}

void RadioButtonBinder::ShowState() {
    ShowChecked(*widget_, button_.Checked());
    SetAccessibleName(QString::fromStdString(button_.Caption()));
    if (QButtonGroup* group = widget_->group()) {
        const QList<QAbstractButton*> list = group->buttons();
        const std::vector<QAbstractButton*> members(list.begin(), list.end());
        // The enabling is the model's: the widget shows it only after this.
        ShowTabStop(members, [&members](std::size_t i) {
            const ControlBinder* binder = ControlBinder::OfWidget(members[i]);
            return binder && binder->Model().Enabled();
        });
    }
}

void RadioButtonBinder::ShowPlace() {
    // As a check box: the place stays, the caption fits it.
    ControlBinder::ShowPlace();
    elided_ = ShowButtonCaption(*widget_, QString::fromStdString(button_.Caption()));
}

QString RadioButtonBinder::ToolTip() const {
    return FullTextTip(elided_, QString::fromStdString(button_.Caption()),
                       QString::fromStdString(button_.Hint()));
}

}  // namespace qt
