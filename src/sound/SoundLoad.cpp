#include "sound/SoundLoad.h"

#include <array>

#include "core/MessageTexts.h"
#include "core/MyDialogs.h"
#include "files/FilePaths.h"
#include "files/PhaseSplice.h"
#include "files/WavHeader.h"

namespace sound {

namespace texts = core::texts;

std::string SoundFileFilter() {
    const std::string patterns = "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.oga;*.opus;*.mp3";
    return std::string(texts::SoundFilt1) + " (" + patterns + ")|" + patterns;
}

SoundLoad::SoundLoad(core::ProgramState& state, platform::Dialogs& dialogs,
                     files::FileSystem& files, files::SampleImport& import,
                     core::OneBased<platform::GroupBox*, core::SlotCount> groups,
                     std::function<void()> stopAllTests)
    : state_(state),
      dialogs_(dialogs),
      files_(files),
      import_(import),
      groups_(groups),
      stopAllTests_(std::move(stopAllTests)) {}

void SoundLoad::ConvertClick(platform::Control& sender) {
    const int slot = sender.Tag();
    if (stopAllTests_) stopAllTests_();
    if (slot < 1 || slot > core::SlotCount) return;
    const auto path =
        dialogs_.OpenFile({std::string(texts::SoundOpen1), SoundFileFilter(), "", ""});
    if (path) LoadSound(slot, *path);
}

bool SoundLoad::AcceptsDrop(int slot) const {
    return slot >= 1 && slot <= core::SlotCount && groups_[slot] &&
           groups_[slot]->EffectivelyEnabled();
}

bool SoundLoad::DropFile(int slot, const std::string& path) {
    if (!AcceptsDrop(slot)) return false;
    if (stopAllTests_) stopAllTests_();
    LoadSound(slot, path);
    return true;
}

bool SoundLoad::LoaderTakes(const std::string& path, int slot) {
    const std::string_view ext = files::PathExtension(path);
    if (ext == ".raw" || ext == ".pcm") return true;
    if (ext != ".wav") return false;
    int fd = -1;
    // A file that cannot be opened goes to the loader, which says why as it always does.
    if (files_.OpenRead(path, fd) != 0) return true;
    std::array<std::uint8_t, files::WavHeaderSize> head{};
    std::size_t have = 0;
    while (have < head.size()) {
        std::size_t got = 0;
        if (files_.Read(fd, head.data() + have, head.size() - have, got) != 0 || got == 0) break;
        have += got;
    }
    files_.Close(fd);
    const files::WavHeaderInfo info = files::CheckWavHeader(std::span(head.data(), have));
    const int rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
    return info.Result == files::WavCheck::Ok && info.Rate == rate;
}

void SoundLoad::LoadSound(int slot, const std::string& path, int phase) {
    if (slot < 1 || slot > core::SlotCount || phase < 1 || phase > 3) return;
    if (LoaderTakes(path, slot)) {
        import_.LoadPhaseFile(slot, phase, path, true);
        return;
    }
    ConvertOptions options;
    options.Rate = state_.Slots[slot].Rate8k ? core::Rate8k : core::Rate16k;
    std::int64_t asked = 0;
    options.Fits = [this, slot, phase, &asked](std::int64_t length) {
        asked = length;
        return files::FitsAfterLoad(state_, slot, phase, length);
    };
    const ConvertResult result = ConvertFile(path, options);
    if (result.Error != ConvertError::None) {
        ShowConvertError(result, path, slot, phase, asked);
        return;
    }
    import_.LoadPhaseBytes(slot, phase, path, result.Bytes);
}

void SoundLoad::ShowConvertError(const ConvertResult& result, const std::string& path, int slot,
                                 int phase, std::int64_t length) {
    // libsndfile's own words, where it has them, behind ours.
    const std::string reason = result.Reason.empty() ? "" : " (" + result.Reason + ")";
    std::string text;
    switch (result.Error) {
        case ConvertError::Open:
            text = result.SystemError == files::NotRegularFile
                       ? std::string(texts::Datei2) + " " + path
                       : std::string(texts::Fehler1) + " " + std::to_string(result.SystemError);
            break;
        case ConvertError::NotSound:
            text = std::string(texts::SoundRead1) + reason;
            break;
        case ConvertError::Empty:
            text = texts::SoundEmpty1;
            break;
        case ConvertError::Channels:
            text = std::string(texts::SoundChannels1) + " " + std::to_string(result.Channels);
            break;
        case ConvertError::Rate:
            text = std::string(texts::SoundRate1) + " " + std::to_string(result.InputRate) + "Sps!";
            break;
        case ConvertError::Damaged:
            text = result.SystemError != 0
                       ? std::string(texts::Fehler1) + " " + std::to_string(result.SystemError)
                       : std::string(texts::SoundDamaged1) + reason;
            break;
        case ConvertError::TooLong:
            text = files::TooLongText(state_, slot, phase, length);
            break;
        case ConvertError::None:
            return;
    }
    core::ShowDialog(dialogs_, text, platform::MsgDlgType::Error);
}

}  // namespace sound
