#pragma once
// The value controls of the window: labels, group boxes, buttons, check boxes, radio
// buttons and radio groups, track bars, the gauge and the status bar.

#include <string>
#include <vector>

#include "platform/Control.h"

namespace platform {

// A control with a text caption shown to the user.
class CaptionControl : public Control {
public:
    using Control::Control;
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);

private:
    std::string caption_;
};

class Label : public CaptionControl {
public:
    Label(std::string name, Control* parent, Rect place, std::string caption);
    // Text centred in its place (the servo percent labels).
    bool Centered() const { return centered_; }
    void SetCentered(bool centered) { centered_ = centered; }

private:
    bool centered_ = false;
};

class GroupBox : public CaptionControl {
public:
    GroupBox(std::string name, Control* parent, Rect place, std::string caption);
};

enum class MouseButton { Left, Right, Middle };
// Shift state as a bit set of the keys and mouse buttons held.
enum ShiftState : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using MouseEvent =
    std::function<void(Control& sender, MouseButton button, unsigned shift, int x, int y)>;

class Button : public CaptionControl {
public:
    Button(std::string name, Control* parent, Rect place, std::string caption);

    NotifyEvent OnClick;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;

    // What the user does; the view calls these. A disabled button ignores them.
    void Click();
    void MouseDown(MouseButton button, unsigned shift, int x, int y);
    void MouseUp(MouseButton button, unsigned shift, int x, int y);
};

class CheckBox : public CaptionControl {
public:
    CheckBox(std::string name, Control* parent, Rect place, std::string caption);

    bool Checked() const { return checked_; }
    // Runs OnClick when the tick changes, whoever changed it.
    void SetChecked(bool checked);
    // A user's click toggles the tick; a disabled box ignores it.
    void Click() {
        if (EffectivelyEnabled()) SetChecked(!checked_);
    }

    NotifyEvent OnClick;

private:
    bool checked_ = false;
};

class RadioButton : public CaptionControl {
public:
    RadioButton(std::string name, Control* parent, Rect place, std::string caption);

    bool Checked() const { return checked_; }
    // Selecting runs OnClick and unselects the rest of the button's group; unselecting
    // runs nothing.
    void SetChecked(bool checked);
    // A user's click selects; a disabled button ignores it.
    void Click() {
        if (EffectivelyEnabled()) SetChecked(true);
    }

    // Buttons joined here select exclusively (a channel's rate pair, servo/switch).
    static void Join(std::vector<RadioButton*> group);
    // The buttons joined with this one, itself included; empty when never joined.
    const std::vector<RadioButton*>& Group() const { return group_; }

    NotifyEvent OnClick;

private:
    bool checked_ = false;
    std::vector<RadioButton*> group_;
};

class RadioGroup : public CaptionControl {
public:
    RadioGroup(std::string name, Control* parent, Rect place, std::string caption,
               std::vector<std::string> items);

    const std::vector<std::string>& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    // -1 selects nothing. A change to a valid item runs OnClick.
    void SetItemIndex(int index);
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool enabled);
    // A user's click on an item: only enabled items of an enabled group can be picked.
    void ClickItem(int index);

    NotifyEvent OnClick;

private:
    std::vector<std::string> items_;
    std::vector<bool> itemEnabled_;
    int itemIndex_ = -1;
};

// Virtual key codes a track bar understands (the values the module tool has always used).
namespace keys {
inline constexpr int Prior = 0x21;  // page up
inline constexpr int Next = 0x22;   // page down
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Numpad0 = 0x60;
}  // namespace keys

using KeyEvent = std::function<void(Control& sender, int& key, unsigned shift)>;

// Vertical track bar: Min at the top. Position is clamped into Min..Max.
class TrackBar : public Control {
public:
    TrackBar(std::string name, Control* parent, Rect place, int min, int max);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // Clamps; runs OnChange only when the position really changes.
    void SetPosition(int position);
    int PageSize() const { return pageSize_; }
    void SetPageSize(int pageSize) { pageSize_ = pageSize; }
    int Frequency() const { return frequency_; }
    void SetFrequency(int frequency) { frequency_ = frequency; }
    bool SliderVisible() const { return sliderVisible_; }
    void SetSliderVisible(bool visible);

    NotifyEvent OnChange;
    // Runs before the key acts; a handler may set key to 0 to swallow it.
    KeyEvent OnKeyDown;

    // A key pressed on the focused track bar: OnKeyDown first, then the bar's own move.
    void KeyDown(int key, unsigned shift = 0);
    // Reports the key without moving: for views whose widget moves itself afterwards.
    int ReportKeyDown(int key, unsigned shift = 0);

private:
    int min_;
    int max_;
    int position_ = 0;
    int pageSize_ = 1;
    int frequency_ = 1;
    bool sliderVisible_ = true;
};

class Gauge : public Control {
public:
    Gauge(std::string name, Control* parent, Rect place);
    int Progress() const { return progress_; }
    // Shown clamped into 0..100.
    void SetProgress(int progress);
    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color color);

private:
    int progress_ = 0;
    Color foreColor_ = colors::Green;
};

class StatusBar : public Control {
public:
    StatusBar(std::string name, Control* parent, Rect place);
    const std::string& SimpleText() const { return text_; }
    void SetSimpleText(std::string text);

private:
    std::string text_;
};

}  // namespace platform
