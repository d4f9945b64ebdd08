#pragma once
// Loading any sound into phase 1 of a slot: the slot pop-up's "Převést a načíst…" and a
// file dropped on a slot's group. A file the sample loader takes as it is (".raw", ".pcm",
// a ".wav" whose header passes its check) goes through that loader, with its messages;
// any other sound is converted and its bytes go through the loader's own install path.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/OneBased.h"
#include "core/Outcome.h"
#include "core/ProgramState.h"
#include "files/FileSystem.h"
#include "files/SampleImport.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "sound/SoundConvert.h"

namespace sound {

// The open dialog's filter: the formats the conversion reads.
std::string SoundFileFilter();

class SoundLoad {
public:
    SoundLoad(core::ProgramState& state, platform::Dialogs& dialogs, files::FileSystem& files,
              files::SampleImport& import,
              core::OneBased<platform::GroupBox*, core::SlotCount> groups,
              std::function<void()> stopAllTests);

    // The menu item's Tag names the slot.
    void ConvertClick(platform::Control& sender);
    // Whether the slot's group takes a drop now: not while a transfer has the window
    // locked, nor on a group the button function has switched off.
    bool AcceptsDrop(int slot) const;
    // A file dropped on the slot's group; false when the drop was refused.
    bool DropFile(int slot, const std::string& path);
    // Loads the file into a phase of the slot (phase 1 from the window; the command line
    // loads all three this way), converted when the loader does not take it as it is.
    // Cancelled when the user left the shaping form.
    core::Outcome LoadSound(int slot, const std::string& path, int phase = 1);
    // The sound of a file as LoadSound would put it into phase 1 of the slot (taken as it
    // is or converted, and shaped; in the window the shaping form asks first), not loaded:
    // for a caller that cuts it into phases. Held to the most a sound is decoded to; its
    // fit is the caller's, once it is cut. No value when refused (the message shown, and
    // the outcome failed), cancelled or empty.
    core::Produced<core::ByteBuffer> SoundBytes(int slot, const std::string& path);
    // Whether the sample loader takes the file as it is for the slot: a RAW or PCM file, or
    // a WAV the module plays unchanged at the slot's own rate. A module WAV at the other
    // rate is converted, so that it plays as long as it did.
    bool LoaderTakes(const std::string& path, int slot);

    // How a converted sound is shaped. With `ask`, a form after the file is picked offers
    // the shaping, with the result's length, size and the memory left in view, and keeps
    // the user's choice for the next sound (the window); without, every sound gets this
    // one (the command line). Files the loader takes as they are are shaped without a
    // conversion, and load unchanged when nothing is to be done to them.
    void SetShaping(const Shaping& shaping, bool ask);
    const Shaping& CurrentShaping() const { return shaping_; }

private:
    // The form; the user's shaping, or nothing when the load was cancelled.
    std::optional<Shaping> AskShaping(std::span<const float> samples, int rate, int slot,
                                      int phase);
    void ShowConvertError(const ConvertResult& result, const std::string& path, int slot, int phase,
                          std::int64_t length);
    // SoundBytes without its outcome.
    std::optional<core::ByteBuffer> Bytes(int slot, const std::string& path);

    core::ProgramState& state_;
    platform::Dialogs& dialogs_;
    files::FileSystem& files_;
    files::SampleImport& import_;
    core::OneBased<platform::GroupBox*, core::SlotCount> groups_;
    std::function<void()> stopAllTests_;
    // Trimmed by default; normalising changes the sound's level, so the user asks for it.
    Shaping shaping_{TrimOptions{}, false};
    bool ask_ = true;
    // The problems the load under way reported.
    core::ProblemNote problems_;
};

}  // namespace sound
