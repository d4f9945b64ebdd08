/*
 * Shows the platform's own message box, builds a form's first values from its fields and check
 * boxes, and clamps any supplied values into those bounds. The default AskForm describes the
 * clamped first values once and takes them as if OK were pressed.
 */
#include "platform/Dialogs.h"

#include <algorithm>

#include "platform/PlatformTexts.h"

namespace platform {

// The caption is picked by the type's position in MsgDlgType, so OwnCaptions must keep that enum's
// order.
void ShowPlatformMessage(Dialogs& dialogs, const std::string& text, MsgDlgType type) {
    dialogs.ShowMessage(
        {messages::OwnCaptions[static_cast<std::size_t>(type)], text, type, {messages::OwnOk}});
}

}  // namespace platform

namespace platform {

FormValues FormDialog::Initial() const {
    FormValues values;
    for (const FormField& field : Fields)
        values.Fields.push_back(field.Value);
    for (const FormCheck& check : Checks)
        values.Checks.push_back(check.Checked);
    return values;
}

FormValues BoundedValues(const FormDialog& form, const FormValues& values) {
    FormValues bounded = form.Initial();
    for (std::size_t i = 0; i < bounded.Fields.size() && i < values.Fields.size(); ++i) {
        const FormField& field = form.Fields[i];
        // Min and Max may come in either order, which also keeps std::clamp's low bound under its
        // high one: Min 10, Max 0, value 15 gives 10.
        bounded.Fields[i] = std::clamp(values.Fields[i], std::min(field.Min, field.Max),
                                       std::max(field.Min, field.Max));
    }
    for (std::size_t i = 0; i < bounded.Checks.size() && i < values.Checks.size(); ++i)
        bounded.Checks[i] = values.Checks[i];
    return bounded;
}

std::optional<FormValues> Dialogs::AskForm(const FormDialog& form) {
    // The form's own first values are clamped too, so an out-of-range Value opens within range.
    FormValues values = BoundedValues(form, form.Initial());
    if (form.Describe) form.Describe(values);
    return values;
}

}  // namespace platform
