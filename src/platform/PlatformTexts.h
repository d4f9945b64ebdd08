#pragma once
// The texts the platform itself shows, apart from any the program hands it: the captions of
// the message boxes it raises on its own (its own words, in its own language, as the platform
// the program was made with had them; they are not the program's Czech captions, which
// core::texts holds), its button texts in its order of button kinds, and the buttons a form
// opens with unless the program names others. Blanks belong to the texts.

#include <array>

namespace platform::messages {

// The captions of the message boxes the platform raises itself, by dialog type (warning,
// error, information, confirmation, custom).
inline constexpr std::array<const char*, 5> OwnCaptions = {"Warnung", "Fehler", "Information",
                                                           "Bestätigen", ""};
// The button text of the message boxes the platform raises itself.
inline constexpr char OwnOk[] = "OK";

// The platform's own button texts, in its order of button kinds (MsgDlgBtn).
inline constexpr std::array<const char*, 11> ButtonTexts = {
    "&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
    "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"};

// A form's buttons unless the program names others.
inline constexpr char FormOk[] = "OK";
inline constexpr char FormCancel[] = "Zrušit";

}  // namespace platform::messages
