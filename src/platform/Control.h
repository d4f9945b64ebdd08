#pragma once
// The toolkit-free control model. Controls own their state; the program sets and reads it,
// and a view (the Qt layer, or nothing in tests) subscribes to change notifications.
//
// Event rule: setting a value from code runs the control's handler exactly as a user's
// click would. Enabling, captions and other cosmetic properties run no handler.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// 0x00RRGGBB.
using Color = std::uint32_t;
namespace colors {
inline constexpr Color Black = 0x000000;
inline constexpr Color White = 0xFFFFFF;
inline constexpr Color Navy = 0x000080;
inline constexpr Color Green = 0x008000;
inline constexpr Color Lime = 0x00FF00;
inline constexpr Color Red = 0xFF0000;
inline constexpr Color Yellow = 0xFFFF00;
inline constexpr Color Silver = 0xC0C0C0;
// The system's button-text colour; the view maps it to the palette's button text.
inline constexpr Color BtnText = 0xFF000012;
}  // namespace colors

class Control;
class PopupMenu;

// Handler shared by several controls: the sender tells which one (usually by its Tag).
using NotifyEvent = std::function<void(Control& sender)>;

class Control {
public:
    Control(std::string name, Control* parent, Rect place);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Control* Parent() const { return parent_; }
    const std::vector<Control*>& Children() const { return children_; }

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    const Rect& Place() const { return place_; }
    void SetPlace(Rect place);

    // Own flag, as set by the program.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and every parent enabled: what the user can actually reach.
    bool EffectivelyEnabled() const;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    // Popup menu opened by a right click anywhere on the control (slot groups).
    PopupMenu* Popup() const { return popup_; }
    void SetPopup(PopupMenu* popup) { popup_ = popup; }

    // Change notification for views. The callback runs after the state changed.
    using Observer = std::function<void(Control&)>;
    int Subscribe(Observer observer);
    void Unsubscribe(int id);

protected:
    void NotifyChanged();

private:
    std::string name_;
    Control* parent_;
    std::vector<Control*> children_;
    Rect place_;
    int tag_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    std::string hint_;
    bool showHint_ = true;
    PopupMenu* popup_ = nullptr;
    int nextObserverId_ = 1;
    std::vector<std::pair<int, Observer>> observers_;
};

// Calls a handler if it is attached, at the moment of the call.
inline void Fire(const NotifyEvent& handler, Control& sender) {
    if (handler) handler(sender);
}

}  // namespace platform
