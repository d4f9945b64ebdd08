#pragma once

#include <QGroupBox>
#include <QRadioButton>
#include <vector>

#include "platform/Controls.h"
#include "qt/ControlBinder.h"

namespace qt {

// A radio group: a group box with one radio button per item, in one column.
class RadioGroupBinder : public ControlBinder {
public:
    RadioGroupBinder(platform::RadioGroup& group, QWidget* parent, BindContext& context);

    QRadioButton* ItemButton(int index) const { return items_.at(index); }

protected:
    void ShowState() override;
    void ShowPlace() override;

private:
    class ItemStyle;

    platform::RadioGroup& group_;
    QGroupBox* widget_;
    ItemStyle* itemStyle_;
    std::vector<QRadioButton*> items_;
};

}  // namespace qt
